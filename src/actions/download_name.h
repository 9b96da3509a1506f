#pragma once
// The names a download is saved under: the name a server or link suggests,
// made safe for one file in one folder, the first of its variants that is
// free, and the hidden temporary name the body is written to first.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sonvela::actions {

// Longest file name proposed, in bytes: room is left for " (n)" and for
// the temporary name's additions below the file system's 255.
inline constexpr std::size_t kMaxProposedNameBytes = 200;
inline constexpr std::size_t kMaxFileNameBytes = 255;
inline constexpr const char* kFallbackFileName = "download";

// `name` as one file name: '/', '\', NUL and control characters removed,
// leading dots and spaces and trailing spaces removed (so neither "." nor
// ".." nor a hidden name is proposed), cut to at most `max_bytes` on a UTF-8
// character boundary keeping the extension. Empty when nothing is left.
std::string sanitize_file_name(std::string_view name,
                               std::size_t max_bytes = kMaxProposedNameBytes);

// The file name a download of `url` suggests: the filename of a
// Content-Disposition header when there is one (filename* first), else the
// URL's last path segment (percent-decoded), sanitised; "download" when
// nothing usable is left.
std::string suggested_file_name(const std::string& url, const std::string& content_disposition);

// `name` with " (n)" before its extension: "song.mp3", 2 -> "song (2).mp3".
std::string numbered_file_name(std::string_view name, int n);

// `name` itself when `taken(name)` is false, else the first of "name (1).ext",
// "name (2).ext", ... that is free.
std::string free_file_name(std::string_view name,
                           const std::function<bool(const std::string&)>& taken);

// The mkstemps() pattern for the hidden temporary file of `final_name`:
// "." + its beginning + ".XXXXXX.part", at most 255 bytes whatever the
// final name's length, so any final name the file system takes also has a
// temporary one.
std::string temporary_name_pattern(std::string_view final_name);
inline constexpr int kTemporarySuffixBytes = 5;  // ".part", after the random part

}  // namespace sonvela::actions
