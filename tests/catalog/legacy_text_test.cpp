// Bytes of unknown encoding from tags, file names and lyrics files.

#include "catalog/legacy_text.h"
#include "catalog/utf8_check.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

TEST(LegacyText, ReadsUtf8ThenGbkThenBig5ThenLatin1) {
  const struct {
    std::string bytes;
    LegacyFallback fallback;
    std::string utf8;
  } cases[] = {
      {"plain ASCII", LegacyFallback::gbk_or_latin1, "plain ASCII"},
      {"晚风", LegacyFallback::gbk_or_latin1, "晚风"},                        // already UTF-8
      {"\xCD\xED\xB7\xE7", LegacyFallback::gbk_or_latin1, "晚风"},            // GBK
      {"\xB3\xBF\xEA\xD8 Band", LegacyFallback::gbk_or_latin1, "晨曦 Band"},  // GBK with ASCII
      {"Caf\xE9", LegacyFallback::gbk_or_latin1, "Café"},            // Latin-1, accent at the end
      {"Sigur R\xF3s", LegacyFallback::gbk_or_latin1, "Sigur Rós"},  // valid GBK bytes, but Latin-1
      {"M\xF6tley Cr\xFC"
       "e",
       LegacyFallback::gbk_or_latin1, "Mötley Crüe"},
      {"\xCD\xED\xB7\xE7", LegacyFallback::gbk, "晚风"},
      {"\xB1\xDF\xAD\xB7", LegacyFallback::gbk_or_latin1,
       "晚風"},  // Big5 (as GBK: a private-use character)
      {"\xA9\x50\xAA\x4E\xAD\xDB", LegacyFallback::gbk_or_latin1,
       "周杰倫"},  // Big5 with low trail bytes
      {"\xB4\xB8\xA4\xD1 Live", LegacyFallback::gbk_or_latin1, "晴天 Live"},  // Big5 (as GBK: kana)
      {"\xC7\xE7\xCC\xEC", LegacyFallback::gbk_or_latin1, "晴天"},  // GBK, also valid Big5
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_from_legacy_bytes(c.bytes, c.fallback), c.utf8) << c.bytes;
}

TEST(LegacyText, BrokenGbkStillGivesWellFormedText) {
  const std::string text = utf8_from_legacy_bytes("\xCD\xED\x81\x20\xB7", LegacyFallback::gbk);
  EXPECT_TRUE(text.starts_with("晚"));
  EXPECT_TRUE(is_valid_utf8(text));
}

}  // namespace
}  // namespace sonvela::catalog
