// The Subsonic API's parts on their own: the answer writer, the credential
// check and the structured lyrics.

#include "catalog/subsonic/structured_lyrics.h"
#include "catalog/subsonic/subsonic_answer.h"
#include "catalog/subsonic/subsonic_api.h"
#include "catalog/subsonic/subsonic_auth.h"
#include "catalog/subsonic/subsonic_token.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::catalog::subsonic {
namespace {

// The album name packs an ampersand, quotes, angle brackets and the control byte \x01 together, so
// one node tests escaping in both formats. Each song gets its index as id and a false isDir flag.
AnswerNode album_with_songs(int songs) {
  AnswerNode album("album");
  album.text("id", "al-1").text("name", "Tom & \"Jerry\" <Live>\x01").number("year", 1999);
  for (int i = 0; i < songs; ++i)
    album.item("song").text("id", std::to_string(i)).flag("isDir", false);
  return album;
}

// With 0, 1 and 2 songs: no songs means no "song" key at all, while a single song must still be a
// one-element array.
TEST(SubsonicAnswer, JsonListsAreArraysEvenOfOneAndNumbersStayNumbers) {
  for (const int songs : {0, 1, 2}) {
    // write_ok wraps the node in "subsonic-response" together with status, version, type and
    // openSubsonic.
    const auto whole = nlohmann::json::parse(write_ok(AnswerFormat::json, album_with_songs(songs)));
    const auto& response = whole.at("subsonic-response");
    EXPECT_EQ(response.at("status"), "ok");
    EXPECT_EQ(response.at("version"), "1.16.1");
    EXPECT_EQ(response.at("type"), "sonvela");
    EXPECT_EQ(response.at("openSubsonic"), true);
    const auto& album = response.at("album");
    EXPECT_EQ(album.at("year"), 1999);
    // A control character cannot travel in XML; it is replaced in both formats.
    EXPECT_EQ(album.at("name"), "Tom & \"Jerry\" <Live>\xEF\xBF\xBD");
    if (songs == 0) {
      EXPECT_FALSE(album.contains("song"));
    } else {
      ASSERT_TRUE(album.at("song").is_array()) << songs;
      EXPECT_EQ(album.at("song").size(), static_cast<std::size_t>(songs));
      EXPECT_EQ(album.at("song").back().at("id"), std::to_string(songs - 1));
    }
  }
}

TEST(SubsonicAnswer, XmlEscapesFieldsAndContent) {
  AnswerNode lyrics("lyrics");
  lyrics.text("artist", "A'B").content("line <1>\nline & 2");
  // Attributes escape an apostrophe as &apos;, and content escapes the newline as &#10; along with
  // <, > and &.
  EXPECT_EQ(write_ok(AnswerFormat::xml, std::move(lyrics)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<subsonic-response xmlns=\"http://subsonic.org/restapi\" status=\"ok\" "
            "version=\"1.16.1\" type=\"sonvela\" serverVersion=\"1.0\" openSubsonic=\"true\">"
            "<lyrics artist=\"A&apos;B\">line &lt;1&gt;&#10;line &amp; 2</lyrics>"
            "</subsonic-response>");
  // A false flag is written as "false", and a song with no children is written as a self-closing
  // element.
  EXPECT_NE(
      write_ok(AnswerFormat::xml, album_with_songs(1))
          .find("<album id=\"al-1\" name=\"Tom &amp; &quot;Jerry&quot; &lt;Live&gt;\xEF\xBF\xBD\" "
                "year=\"1999\"><song id=\"0\" isDir=\"false\"/></album>"),
      std::string::npos);
  // An error sets status to "failed" and puts not_found's code, 70, together with the message
  // under "error".
  const auto error = nlohmann::json::parse(
      write_error(AnswerFormat::json, ErrorCode::not_found, "Song not found"));
  EXPECT_EQ(error["subsonic-response"]["status"], "failed");
  EXPECT_EQ(error["subsonic-response"]["error"]["code"], 70);
  EXPECT_EQ(error["subsonic-response"]["error"]["message"], "Song not found");
}

// Tokens are matched regardless of hex letter case. A password is accepted in plain form or as
// "enc:" hex in either case. A wrong salt or user, a token one digit short, a trailing space, bad
// hex or an empty password all give wrong.
TEST(SubsonicAuth, TokensAndPasswordsAreCheckedAsTheProtocolSendsThem) {
  const Credentials expected{"ann", "sesame"};
  // The protocol's own example: password "sesame", salt "c19b2d".
  const std::string token = "26719a1196d2a940705a59634eb18eab";
  EXPECT_EQ(subsonic_token("sesame", "c19b2d"), token);
  // "enc:" followed by hex digits; one digit short, as below, cannot be decoded.
  EXPECT_EQ(encoded_password("sesame"), "enc:736573616d65");
  EXPECT_EQ(decoded_password("enc:736573616d65"), "sesame");
  EXPECT_EQ(decoded_password("enc:7365736"), std::nullopt);
  const struct {
    std::vector<FormField> params;
    AuthResult result;
    std::string missing;
  } cases[] = {
      {{{"u", "ann"}, {"t", token}, {"s", "c19b2d"}}, AuthResult::accepted, ""},
      {{{"u", "ann"}, {"t", "26719A1196D2A940705A59634EB18EAB"}, {"s", "c19b2d"}},
       AuthResult::accepted,
       ""},
      {{{"u", "ann"}, {"p", "sesame"}}, AuthResult::accepted, ""},
      {{{"u", "ann"}, {"p", "enc:736573616d65"}}, AuthResult::accepted, ""},
      {{{"u", "ann"}, {"p", "enc:736573616D65"}}, AuthResult::accepted, ""},
      {{{"u", "ann"}, {"t", token}, {"s", "c19b2e"}}, AuthResult::wrong, ""},
      {{{"u", "bob"}, {"t", token}, {"s", "c19b2d"}}, AuthResult::wrong, ""},
      {{{"u", "ann"}, {"t", token.substr(0, 31)}, {"s", "c19b2d"}}, AuthResult::wrong, ""},
      {{{"u", "ann"}, {"p", "sesame "}}, AuthResult::wrong, ""},
      {{{"u", "ann"}, {"p", "enc:736573616d6"}}, AuthResult::wrong, ""},
      {{{"u", "ann"}, {"p", "enc:zz"}}, AuthResult::wrong, ""},
      {{{"u", "ann"}, {"p", ""}}, AuthResult::wrong, ""},
      {{{"t", token}, {"s", "c19b2d"}}, AuthResult::missing, "u"},
      {{{"u", "ann"}}, AuthResult::missing, "p"},
      {{{"u", "ann"}, {"t", token}}, AuthResult::missing, "s"},
      {{{"u", "ann"}, {"s", "c19b2d"}}, AuthResult::missing, "t"},
  };
  // The row index labels each failure, since the parameter lists are not printable.
  int row = 0;
  for (const auto& c : cases) {
    // missing_parameter names the first gap the check finds. With only "u" present it asks for
    // "p"; with "t" and no "s", "s"; with "s" and no "t", "t".
    const AuthCheck check = check_credentials(c.params, expected);
    EXPECT_EQ(check.result, c.result) << "row " << row;
    EXPECT_EQ(check.missing_parameter, c.missing) << "row " << row;
    ++row;
  }
}

TEST(SubsonicAuth, PasswordFileGivesItsFirstLine) {
  const std::string path = ::testing::TempDir() + "/subsonic-password";
  const struct {
    const char* bytes;
    std::optional<std::string> password;
  } cases[] = {
      {"open sesame\n", "open sesame"},
      {"crlf\r\nsecond line\n", "crlf"},
      {"no newline", "no newline"},
      {"\nsecond", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case rewrites the same file from scratch in binary mode, so no bytes carry over from
    // one case to the next.
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs(c.bytes, file);
    std::fclose(file);
    // The first line comes back without its LF or CRLF. An empty first line, an empty file or a
    // missing file gives nullopt.
    EXPECT_EQ(read_password_file(path), c.password) << c.bytes;
  }
  EXPECT_EQ(read_password_file(path + ".missing"), std::nullopt);
}

// Flattens each line into a (start_ms, text) pair so whole results can be compared in one check.
std::vector<std::pair<std::int64_t, std::string>> timed_lines(const StructuredLyrics& lyrics) {
  std::vector<std::pair<std::int64_t, std::string>> lines;
  for (const LyricsLine& line : lyrics.lines) lines.emplace_back(line.start_ms, line.text);
  return lines;
}

TEST(StructuredLyrics, StampsOffsetsAndTagsBecomeTimedLines) {
  using Lines = std::vector<std::pair<std::int64_t, std::string>>;
  const struct {
    const char* lrc;
    bool synced;
    Lines lines;
    const char* language;
  } cases[] = {
      {"[ti:Song]\r\n[ar:Singer]\r\n[00:01.00]One\r\n[00:02.5]Two\r\n[01:03.123]Three\r\n",
       true,
       {{1000, "One"}, {2500, "Two"}, {63123, "Three"}},
       "und"},
      // A positive offset shows lines sooner; none starts before the song.
      {"[offset:+500]\n[00:00.20]Early\n[00:03.00]Later\n",
       true,
       {{0, "Early"}, {2500, "Later"}},
       "und"},
      {"[offset:-250]\n[00:01.00]Late\n", true, {{1250, "Late"}}, "und"},
      // Several stamps repeat a line; lines come out in time order.
      {"[00:10.00][00:02.00]Chorus\n[00:05.00]Verse\n",
       true,
       {{2000, "Chorus"}, {5000, "Verse"}, {10000, "Chorus"}},
       "und"},
      {"[la:eng]\n[00:01.00] [Bracketed] text \n[00:02.00]\n",
       true,
       {{1000, "[Bracketed] text"}, {2000, ""}},
       "eng"},
      {"Plain first line\n\nPlain third line\n\n",
       false,
       {{0, "Plain first line"}, {0, ""}, {0, "Plain third line"}},
       "und"},
      {"[99:99.00]Not a time\n", false, {{0, "[99:99.00]Not a time"}}, "und"},
      {"", false, {}, "und"},
  };
  for (const auto& c : cases) {
    const StructuredLyrics lyrics = structure_lyrics(c.lrc);
    EXPECT_EQ(lyrics.synced, c.synced) << c.lrc;
    EXPECT_EQ(timed_lines(lyrics), c.lines) << c.lrc;
    EXPECT_EQ(lyrics.language, c.language) << c.lrc;
  }
  // plain_lyrics joins the line texts with LF and adds no final newline.
  EXPECT_EQ(plain_lyrics(structure_lyrics("[00:01.00]One\n[00:02.00]Two\n")), "One\nTwo");
}

// A request is rounded up to a prepared side: zero or negative gives 64, 65 gives 128, and
// anything above 512 stays at 512. Since 300 gives 512, no prepared side lies between 300 and 512.
TEST(SubsonicCovers, RequestedSizesShareAFewPreparedSides) {
  const struct {
    std::int64_t requested;
    int side;
  } cases[] = {{-5, 64}, {0, 64}, {64, 64}, {65, 128}, {300, 512}, {512, 512}, {100000, 512}};
  for (const auto& c : cases) EXPECT_EQ(cover_side_for(c.requested), c.side) << c.requested;
}

}  // namespace
}  // namespace sonvela::catalog::subsonic
