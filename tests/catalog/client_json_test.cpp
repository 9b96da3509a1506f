// JSON text that both a JSON reader and the client's pattern-and-unescape
// reading take the same way.

#include "catalog/client_json.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

std::string string_field(const std::string& value) {
  JsonObject document;
  document["v"] = value;
  return client_json_text(document);
}

TEST(ClientJson, WritesEveryCharacterTheClientWay) {
  const struct {
    std::string value;
    std::string json;
  } cases[] = {
      {"plain", R"({"v":"plain"})"},
      {"a/b", R"({"v":"a\/b"})"},
      {"抖音", R"({"v":"\u6296\u97f3"})"},
      {"\xC2\xB7", R"({"v":"\u00b7"})"},
      {"🎵", R"({"v":"\ud83c\udfb5"})"},  // beyond the BMP: a surrogate pair
      {"say \"hi\"", R"({"v":"say \"hi\""})"},
      {"C:\\user", R"({"v":"C:\u005cuser"})"},
      {"100%20", R"({"v":"100\u002520"})"},
      {"line\r\nnext\n", R"({"v":"line\r\nnext\n"})"},
      {"tab\tbell\x07", R"({"v":"tab\tbell\u0007"})"},
      {"null, and NULL, and nul,", R"({"v":"null\u002c and NULL\u002c and nul,"})"},
      {"\nnull,", R"({"v":"\nnull\u002c"})"},
      {"x\nULL,", R"({"v":"x\nULL\u002c"})"},  // the escape's "n" makes "nULL," in the text
      {"bad \xFF byte", R"({"v":"bad \ufffd byte"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_field(c.value), c.json) << c.value;
}

TEST(ClientJson, TheTextHoldsNoNullCommaInsideStringsAndOnlyAscii) {
  // The escape "\n" followed by "ull," reads as "null," to a plain text search.
  const std::string text = string_field("\null, \\null,");
  EXPECT_EQ(text.find("null,"), std::string::npos) << text;
  for (const char c : string_field("混合 text ✓ \x01"))
    EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(ClientJson, RealNullsStayAndKeyOrderIsKept) {
  JsonObject document;
  document["title"] = "t";
  document["lrc"] = nullptr;
  document["url"] = "u";
  EXPECT_EQ(client_json_text(document), R"({"title":"t","lrc":null,"url":"u"})");
}

TEST(ClientJson, JsonReadersGetTheOriginalStringsBack) {
  const std::string values[] = {"a/b \\ \"q\" 100% null, NULL,", "抖音热歌 🎵 \r\n",
                                std::string("\x00z", 2)};
  for (const std::string& value : values) {
    const auto parsed = nlohmann::json::parse(string_field(value));
    EXPECT_EQ(parsed.at("v").get<std::string>(), value);
  }
}

}  // namespace
}  // namespace sonvela::catalog
