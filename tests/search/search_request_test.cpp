#include <gtest/gtest.h>

#include "search/result_extraction.h"
#include "search/search_request.h"
#include "text/url_encode.h"

using namespace sonvela;
using namespace sonvela::search;

TEST(SearchRequest, DefaultKeywordBody) {
  const Text keyword = text::url_encode("\xB6\xB6\xD2\xF4\xC8\xC8\xB8\xE8", true, true);
  EXPECT_EQ(search_form_body(keyword, "qq", 1),
            "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1");
  EXPECT_EQ(search_form_body("", "", 12), "input=&filter=name&type=&page=12");
}

TEST(SearchRequest, HeaderTemplateHasTwelveLinesWithTheHost) {
  const Text t = search_header_template("music.example:8531");
  EXPECT_EQ(search_endpoint_url("music.example:8531"), "http://music.example:8531/music/so/");
  const std::string s = t.str();
  EXPECT_EQ(
      s.rfind("POST /music/so/ HTTP/1.1\r\nHost: music.example:8531\r\nConnection: keep-alive\r\n"
              "Content-Length: 42\r\n",
              0),
      0u);
  EXPECT_NE(s.find("\r\nOrigin: http://music.example:8531\r\n"), std::string::npos);
  EXPECT_NE(s.find("\r\nReferer: http://music.example:8531/music/so/\r\n"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 33), "\r\nAccept-Language: zh-CN,zh;q=0.8");
  int lines = 1;
  for (std::size_t p = 0; (p = s.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 12);
}

TEST(SearchRequest, ResponseTextStopsAtZeroByte) {
  EXPECT_EQ(response_text(Bytes{'a', 'b', 0, 'c'}), "ab");
  EXPECT_EQ(response_text(Bytes{'a', 0xB6, 0xB6}), "a\xB6\xB6");
  EXPECT_EQ(response_text(Bytes{}), "");
  EXPECT_EQ(response_text(Bytes{0, 'x'}), "");
}

TEST(ResultExtraction, NoLyricsSubstitutionAnyCase) {
  EXPECT_EQ(Text(kNoLyricsText).size() + 3, 33u);
  EXPECT_EQ(
      substitute_no_lyrics(R"("lrc":null,"u":NULL,"v":Null,)"),
      R"("lrc":"No lyrics that match the song.","u":"No lyrics that match the song.","v":"No lyrics that match the song.",)");
  EXPECT_EQ(substitute_no_lyrics(R"("pic":null})"), R"("pic":null})");
  EXPECT_EQ(Text(kResultPattern).size(), 74u);
}
