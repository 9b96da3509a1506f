#include "actions/item_actions.h"

#include "platform/message_box_style.h"
#include "text/code_page_conversion.h"

namespace sonvela::actions {

void copy_selected_link(ItemActionHost& host) {
  host.set_clipboard_text(host.selected_link());
  // The confirmation is shown whether or not the clipboard took the text.
  host.message_box(kCopiedMessage, platform::kInformationStyle);
}

void download_selected_link(ItemActionHost& host) {
  start_file_download(host, host.selected_link());
}

Bytes wide_link(const Text& link) {
  if (link.empty()) return {};
  // Code page 1 (the OEM code page) is 936 here, as the ANSI one is.
  return text::multibyte_to_utf16(link, 1);
}

void start_file_download(ItemActionHost& host, const Text& link) {
  if (link.empty()) return;
  const Bytes wide = wide_link(link);
  if (wide.empty()) return;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(wide[i] | (wide[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  host.do_file_download(units);
}

}  // namespace sonvela::actions
