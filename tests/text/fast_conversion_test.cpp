// The table-driven conversions against the converter they stand in for,
// character by character over the whole code page and over mixed text.
#include "text/ascii_fast_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "text/code_page_conversion.h"

using namespace sonvela;
using namespace sonvela::text;

TEST(FastConversion, EveryDoubleByteCharacterAsTheConverterReadsIt) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(fast_ansi_to_wide(pair), ansi_to_wide(pair)) << lead << " " << trail;
    }
  }
}

TEST(FastConversion, EveryUnitAsTheConverterWritesIt) {
  for (char32_t u = 1; u <= 0xFFFF; ++u) {
    const std::u16string unit(1, static_cast<char16_t>(u));
    ASSERT_EQ(fast_wide_to_ansi(unit), wide_to_ansi(unit)) << static_cast<unsigned>(u);
  }
}

TEST(FastConversion, MixedTextWithStretchesTheTablesDoNotKnow) {
  // Ideographs, ASCII, a best-fit character, a lone surrogate, a character
  // outside the code page and a supplementary one, in one text.
  std::u16string wide = u"抖音热歌 abc \u00E1 x\u20AC\U0001F600我";
  wide[10] = 0xD800;
  EXPECT_EQ(fast_wide_to_ansi(wide), wide_to_ansi(wide));
  const std::string bytes = "\xB6\xB6\xD2\xF4 a\x80\xFF\x81\x30\xA1\xA1z\x81";
  EXPECT_EQ(fast_ansi_to_wide(bytes), ansi_to_wide(bytes));
  // Both cut at the first NUL as the converter's text does.
  EXPECT_EQ(fast_wide_to_ansi(std::u16string(u"a\0b", 3)),
            wide_to_ansi(std::u16string(u"a\0b", 3)));
}
