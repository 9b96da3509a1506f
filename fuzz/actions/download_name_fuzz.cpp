// Names a server or a link suggests for a download, made safe. Input: the
// link, then after the first NUL byte the Content-Disposition value. Every
// name proposed must be one plain file name: not empty, no separator, NUL or
// control byte, no leading dot, at most 200 bytes; its numbered variants and
// its temporary name must stay within the file system's 255 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actions/download_name.h"

namespace {

using namespace sonvela::actions;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_plain_name(const std::string& name, std::size_t limit) {
  check(!name.empty() && name.size() <= limit);
  check(name.front() != '.' && name.front() != ' ');
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    check(c != '/' && c != '\\' && byte >= 0x20 && byte != 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string url(input.substr(0, nul));
  const std::string disposition(nul == std::string_view::npos ? std::string_view()
                                                              : input.substr(nul + 1));

  const std::string name = suggested_file_name(url, disposition);
  check_plain_name(name, kMaxProposedNameBytes);
  check(sanitize_file_name(name) == name);  // already safe: unchanged
  check(numbered_file_name(name, 99999).size() <= kMaxFileNameBytes);
  check(temporary_name_pattern(name).size() <= kMaxFileNameBytes);
  check(temporary_name_pattern(std::string(input)).size() <= kMaxFileNameBytes);
  return 0;
}
