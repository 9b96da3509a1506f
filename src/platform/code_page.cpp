#include "platform/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace sonvela::platform {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

int effective_code_page(int code_page) {
  // 0 = CP_ACP, 1 = CP_OEMCP, 3 = CP_THREAD_ACP.
  if (code_page == 0 || code_page == 1 || code_page == 3) return kSystemCodePage;
  return code_page;
}

ConverterPtr open_converter(int code_page) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = nullptr;
  if (code_page == 65001) {
    c = ucnv_open("UTF-8", &status);
  } else {
    c = ucnv_open(("windows-" + std::to_string(code_page)).c_str(), &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      c = ucnv_open(("cp" + std::to_string(code_page)).c_str(), &status);
    }
  }
  if (U_FAILURE(status) || c == nullptr) return nullptr;
  if (code_page != 65001) {
    // Best-fit: use the table's one-way (fallback) mappings as Windows does,
    // and "?" where a character has none.
    ucnv_setFallback(c, true);
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(c, "?", 1, &status);
  }
  return ConverterPtr(c);
}

// Converters are costly to open and not thread-safe, so each thread keeps
// its own, one per code page.
UConverter* converter_for(int code_page) {
  thread_local std::map<int, ConverterPtr> cache;
  const int cp = effective_code_page(code_page);
  auto it = cache.find(cp);
  if (it == cache.end()) it = cache.emplace(cp, open_converter(cp)).first;
  UConverter* c = it->second.get();
  if (c) ucnv_reset(c);
  return c;
}

}  // namespace

std::optional<std::u16string> to_utf16(int code_page, std::string_view bytes) {
  UConverter* c = converter_for(code_page);
  if (!c) return std::nullopt;
  std::u16string out;
  if (bytes.empty()) return out;
  // Convert through a small buffer so the result is allocated at its own
  // size, not at the worst case.
  out.reserve(bytes.size());  // never more units than bytes; reserving touches no memory
  UChar chunk[16384];
  const char* source = bytes.data();
  const char* source_end = source + bytes.size();
  for (;;) {
    UChar* target = chunk;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(c, &target, chunk + std::size(chunk), &source, source_end, nullptr, true,
                   &status);
    out.append(reinterpret_cast<const char16_t*>(chunk), static_cast<std::size_t>(target - chunk));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return std::nullopt;
    return out;
  }
}

std::optional<std::string> from_utf16(int code_page, std::u16string_view wide) {
  if (code_page == 65001) {
    // UTF-8 needs no table: ICU's direct transform is several times faster
    // than a converter. Unpaired surrogates become U+FFFD.
    std::string out;
    if (wide.empty()) return out;
    const auto* src = reinterpret_cast<const UChar*>(wide.data());
    const auto len = static_cast<int32_t>(wide.size());
    int32_t needed = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, src, len, 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(needed));
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), needed, &needed, src, len, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
  }
  UConverter* c = converter_for(code_page);
  if (!c) return std::nullopt;
  std::string out;
  if (wide.empty()) return out;
  out.reserve(wide.size() * 2);
  char chunk[32768];
  const UChar* source = reinterpret_cast<const UChar*>(wide.data());
  const UChar* source_end = source + wide.size();
  for (;;) {
    char* target = chunk;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(c, &target, chunk + sizeof chunk, &source, source_end, nullptr, true, &status);
    out.append(chunk, static_cast<std::size_t>(target - chunk));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return std::nullopt;
    return out;
  }
}

}  // namespace sonvela::platform
