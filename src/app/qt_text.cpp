#include "app/qt_text.h"

#include "text/code_page_conversion.h"

namespace sonvela::app {

QString to_qstring(const Text& text) {
  if (text.empty()) return {};
  return QString::fromStdU16String(text::ansi_to_wide(text.view()));
}

Text to_text(const QString& text) {
  if (text.isEmpty()) return {};
  return text::wide_to_ansi(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

}  // namespace sonvela::app
