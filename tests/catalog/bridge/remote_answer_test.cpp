// Reading remote Subsonic answers and signing requests, without a network.

#include "catalog/bridge/remote_answer.h"

#include <gtest/gtest.h>

#include "catalog/bridge/remote_auth.h"
#include "catalog/bridge/subsonic_remote.h"
#include "catalog/subsonic/subsonic_token.h"

namespace sonvela::catalog::bridge {
namespace {

struct AnswerCase {
  const char* name;
  std::string body;
  bool ok;
  RemoteFailure failure;
  int code;
};

TEST(RemoteAnswer, TellsAnswersFromErrorsAndGarbage) {
  const AnswerCase cases[] = {
      {"ok", R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})", true, {}, 0},
      {"wrong password", R"({"subsonic-response":{"status":"failed","error":{"code":40}}})", false,
       RemoteFailure::wrong_credentials, 40},
      {"no tokens for LDAP users",
       R"({"subsonic-response":{"status":"failed","error":{"code":41,"message":"x"}}})", false,
       RemoteFailure::wrong_credentials, 41},
      {"not found", R"({"subsonic-response":{"status":"failed","error":{"code":70}}})", false,
       RemoteFailure::not_found, 70},
      {"missing parameter", R"({"subsonic-response":{"status":"failed","error":{"code":10}}})",
       false, RemoteFailure::refused, 10},
      {"html", "<html><body>Sign in</body></html>", false, RemoteFailure::not_subsonic, 0},
      {"cut json", R"({"subsonic-response":{"status":"ok")", false, RemoteFailure::not_subsonic, 0},
      {"other json", R"({"status":"ok"})", false, RemoteFailure::not_subsonic, 0},
      {"response not an object", R"({"subsonic-response":[1]})", false, RemoteFailure::not_subsonic,
       0},
      {"no status", R"({"subsonic-response":{}})", false, RemoteFailure::not_subsonic, 0},
      {"empty", "", false, RemoteFailure::not_subsonic, 0},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = read_subsonic_answer(c.body);
    ASSERT_EQ(answer.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(answer.error().failure, c.failure);
      EXPECT_EQ(answer.error().code, c.code);
    }
  }
}

TEST(RemoteAnswer, ReadsSongsAndSkipsOddFields) {
  auto answer = read_subsonic_answer(R"({"subsonic-response":{"status":"ok",
    "openSubsonic":true,
    "searchResult3":{"song":[
      {"id":"s1","title":"Blue","artist":"Ann","album":"Sky","coverArt":"al-1",
       "suffix":"flac","contentType":"audio/flac","duration":185,"size":1234567},
      {"title":"no id"},
      {"id":42,"title":7,"duration":"long","size":-5},
      "not an object"]}}})");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(is_open_subsonic(answer.value()));
  auto songs = songs_of_search3(answer.value());
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[0].id, "s1");
  EXPECT_EQ(songs[0].title, "Blue");
  EXPECT_EQ(songs[0].artist, "Ann");
  EXPECT_EQ(songs[0].album, "Sky");
  EXPECT_EQ(songs[0].cover_art, "al-1");
  EXPECT_EQ(songs[0].suffix, "flac");
  EXPECT_EQ(songs[0].content_type, "audio/flac");
  EXPECT_EQ(songs[0].duration_seconds, 185);
  EXPECT_EQ(songs[0].size, 1234567u);
  // A numeric id is kept as its digits; fields of the wrong type are absent.
  EXPECT_EQ(songs[1].id, "42");
  EXPECT_EQ(songs[1].title, "");
  EXPECT_EQ(songs[1].duration_seconds, 0);
  EXPECT_EQ(songs[1].size, 0u);

  // A lone song written as an object instead of a list of one.
  auto lone = read_subsonic_answer(
      R"({"subsonic-response":{"status":"ok","searchResult3":{"song":{"id":"x"}}}})");
  ASSERT_TRUE(lone.ok());
  EXPECT_FALSE(is_open_subsonic(lone.value()));
  ASSERT_EQ(songs_of_search3(lone.value()).size(), 1u);
  auto empty = read_subsonic_answer(R"({"subsonic-response":{"status":"ok","searchResult3":{}}})");
  EXPECT_TRUE(songs_of_search3(empty.value()).empty());
}

TEST(RemoteAnswer, WritesStructuredLyricsAsLrc) {
  // The unsynced set comes first in the answer; the synced one is preferred,
  // with its offset applied as an LRC [offset:] tag would be.
  auto answer = read_subsonic_answer(R"({"subsonic-response":{"status":"ok","lyricsList":{
    "structuredLyrics":[
      {"lang":"und","synced":false,"line":[{"value":"plain one"}]},
      {"lang":"und","synced":true,"offset":500,"line":[
        {"start":1500,"value":"first"},{"start":200,"value":"before zero"},
        {"start":754321,"value":"late"}]}]}}})");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(lyrics_of_structured(answer.value()),
            "[00:01.00]first\r\n[00:00.00]before zero\r\n[12:33.82]late\r\n");

  auto unsynced = read_subsonic_answer(R"({"subsonic-response":{"status":"ok","lyricsList":{
    "structuredLyrics":{"synced":false,"line":[{"value":"one"},{"value":"two"}]}}}})");
  EXPECT_EQ(lyrics_of_structured(unsynced.value()), "one\r\ntwo\r\n");

  auto none = read_subsonic_answer(
      R"({"subsonic-response":{"status":"ok","lyricsList":{"structuredLyrics":[]}}})");
  EXPECT_EQ(lyrics_of_structured(none.value()), std::nullopt);

  auto plain = read_subsonic_answer(
      R"({"subsonic-response":{"status":"ok","lyrics":{"value":"[00:01.00]a\nb"}}})");
  EXPECT_EQ(lyrics_of_plain(plain.value()), "[00:01.00]a\r\nb\r\n");
  auto blank = read_subsonic_answer(R"({"subsonic-response":{"status":"ok","lyrics":{}}})");
  EXPECT_EQ(lyrics_of_plain(blank.value()), std::nullopt);

  EXPECT_EQ(lrc_time_tag(0), "[00:00.00]");
  EXPECT_EQ(lrc_time_tag(61999), "[01:01.99]");
  EXPECT_EQ(lrc_time_tag(6000000), "[100:00.00]");
}

TEST(RemoteSignIn, TokensAreSaltedFreshlyAndValuesEscaped) {
  EXPECT_EQ(query_escape("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");

  std::string first = credential_query(SignIn::token, "ann", "sesame");
  std::string second = credential_query(SignIn::token, "ann", "sesame");
  EXPECT_NE(first, second) << "every call gets a fresh salt";
  // The token is md5(password + salt) of the salt it travels with.
  const std::string salt = first.substr(first.find("&s=") + 3);
  EXPECT_NE(first.find("&t=" + subsonic::subsonic_token("sesame", salt)), std::string::npos);
  EXPECT_EQ(first.find("sesame"), std::string::npos);
  EXPECT_EQ(credential_query(SignIn::password, "a&b", "sesame"), "u=a%26b&p=enc%3A736573616d65");
}

TEST(RemoteAddress, TakesHttpAddressesWithOrWithoutAPath) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:4040", "http://127.0.0.1:4040"},
      {"http://127.0.0.1:4040/", "http://127.0.0.1:4040"},
      {"https://music.example/sub/", "https://music.example/sub"},
      {"ftp://127.0.0.1/", std::nullopt},
      {"http://ann:secret@127.0.0.1/", std::nullopt},
      {"http://127.0.0.1/?u=ann", std::nullopt},
      {"http://127.0.0.1/#top", std::nullopt},
      {"127.0.0.1:4040", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(SubsonicRemote::normalized_base_url(url), expected);
  }
}

}  // namespace
}  // namespace sonvela::catalog::bridge
