#pragma once
// Text whose encoding nobody wrote down: old ID3 tags, file names copied
// from older systems, .lrc files. On the machines Sonvela serves, such bytes
// are UTF-8 or GBK, now and then Big5 from Taiwan or Hong Kong, and Latin-1
// from a European tagger.

#include <string>
#include <string_view>

namespace sonvela::catalog {

enum class LegacyFallback {
  gbk,            // anything that is not UTF-8 is read as GBK (bad bytes become U+FFFD)
  gbk_or_latin1,  // not UTF-8: GBK when it reads as GB2312-range Chinese, else Big5 when it
                  // reads as Chinese, else Latin-1
};

// `bytes` as well-formed UTF-8.
std::string utf8_from_legacy_bytes(std::string_view bytes, LegacyFallback fallback);

}  // namespace sonvela::catalog
