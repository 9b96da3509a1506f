// The Subsonic routes end to end: a small library of real files, served on
// 127.0.0.1 with a user and password, asked over HTTP as players ask.

#include "catalog/subsonic/subsonic_auth.h"
#include "catalog/subsonic/subsonic_token.h"
#include "catalog/track_id.h"
#include "subsonic_fixture.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace sonvela::catalog {
namespace {

using nlohmann::json;

// A fixed salt makes auth() build the same token for every request; it is sent as s beside the
// token t.
constexpr const char* kSalt = "c19b2d";

// One fixture is shared by every test in the suite: it is created once in SetUpTestSuite and
// deleted in TearDownTestSuite. Tests only read from it, so their order does not matter.
class SubsonicService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fixture_ = new testing::SubsonicFixture(); }
  static void TearDownTestSuite() { delete fixture_; }

  // Token credentials for every request made through get(): the user, a token from subsonic_token
  // of the password and kSalt, the salt itself, an API version and a client name.
  static std::string auth() {
    return std::string("u=") + testing::kSubsonicUser +
           "&t=" + subsonic::subsonic_token(testing::kSubsonicPassword, kSalt) + "&s=" + kSalt +
           "&v=1.16.1&c=test";
  }
  // Builds /rest/<method>.view?<auth>[&params]. Headers are passed through unchanged, which is how
  // the Range tests send their byte ranges.
  static httplib::Result get(const std::string& method, const std::string& params,
                             const httplib::Headers& headers = {}) {
    const std::string target =
        "/rest/" + method + ".view?" + auth() + (params.empty() ? "" : "&" + params);
    return fixture_->catalog().client().Get(target.c_str(), headers);
  }
  // Appends f=json to ask for JSON. A transport failure or a non-200 status yields a null json.
  // Otherwise the body is unwrapped from "subsonic-response", so the error cases in the table must
  // still arrive with status 200.
  static json call(const std::string& method, const std::string& params = {}) {
    const auto result = get(method, params + (params.empty() ? "" : "&") + "f=json");
    if (!result || result->status != 200) return nullptr;
    return json::parse(result->body, nullptr, false)["subsonic-response"];
  }
  // Song ids are computed locally, with no request: the track id hashed from the path relative to
  // the library root, formatted as 16 hex digits.
  static std::string song_id(const std::string& relative_path) {
    return format_track_id(track_id_for_path(relative_path));
  }
  // Album ids are not derived locally. The first album that search3 returns for the name is taken,
  // with songs and artists switched off by zero counts. If nothing is found, the result is an
  // empty string.
  static std::string album_id(const std::string& name) {
    const json found = call("search3", "query=" + name + "&songCount=0&artistCount=0");
    return found["searchResult3"]["album"][0].value("id", "");
  }

  static testing::SubsonicFixture* fixture_;
};

testing::SubsonicFixture* SubsonicService::fixture_ = nullptr;

TEST_F(SubsonicService, EndpointsAnswerInJsonAndXml) {
  // Placeholders in braces are replaced by real ids, both in each case's params and in its string
  // expectations.
  const std::map<std::string, std::string> ids = {
      {"{blue}", album_id("blue%20hour")},
      {"{mixes}", album_id("mixes")},
      {"{morning}", song_id("blue/c-morning.mp3")},
      {"{night}", song_id("blue/b-night.mp3")},
  };
  // Checks that the album lookup worked before the table runs; otherwise every {blue} case would
  // fail with a confusing mismatch.
  ASSERT_EQ(ids.at("{blue}").substr(0, 3), "al-");
  // Replaces every occurrence of each placeholder. After each replacement the search starts again
  // from the beginning of the text.
  const auto fill = [&ids](std::string text) {
    for (const auto& [name, id] : ids) {
      for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
        text.replace(at, name.size(), id);
    }
    return text;
  };
  // Each case gives a method, its query, a JSON pointer into the unwrapped answer and the value
  // expected at that pointer.
  const struct {
    std::string method;
    std::string params;
    std::string pointer;
    json expected;
  } cases[] = {
      {"ping", "", "/status", "ok"},
      {"getLicense", "", "/license/valid", true},
      {"getOpenSubsonicExtensions", "", "/openSubsonicExtensions/0/name", "songLyrics"},
      {"getOpenSubsonicExtensions", "", "/openSubsonicExtensions/1/name", "formPost"},
      {"getOpenSubsonicExtensions", "", "/openSubsonicExtensions/1/versions", json::array({1})},
      {"getMusicFolders", "", "/musicFolders/musicFolder/0/id", 1},
      {"getArtists", "", "/artists/index/0/artist/0/name", "[Unknown Artist]"},
      {"getArtists", "", "/artists/index/1/name", "A"},
      {"getArtists", "", "/artists/index/1/artist/0/albumCount", 1},
      {"getIndexes", "", "/indexes/index/2/artist/0/name", "Various Artists"},
      // Disc, then track order, whatever the files' names say.
      {"getAlbum", "id={blue}", "/album/song/0/title", "Morning"},
      {"getAlbum", "id={blue}", "/album/song/1/title", "Night Song"},
      {"getAlbum", "id={blue}", "/album/song/2/title", "Encore"},
      {"getAlbum", "id={blue}", "/album/songCount", 3},
      {"getAlbum", "id={blue}", "/album/year", 2019},
      {"getAlbum", "id={blue}", "/album/coverArt", "{blue}"},
      // A compilation stays one album under its album artist.
      {"getAlbum", "id={mixes}", "/album/artist", "Various Artists"},
      {"getAlbum", "id={mixes}", "/album/songCount", 2},
      {"getAlbum", "id={mixes}", "/album/song/1/artist", "Cat"},
      {"getSong", "id={night}", "/song/track", 2},
      {"getSong", "id={night}", "/song/discNumber", 1},
      {"getSong", "id={night}", "/song/genre", "Jazz"},
      {"getSong", "id={night}", "/song/albumId", "{blue}"},
      {"getSong", "id={night}", "/song/contentType", "audio/mpeg"},
      {"getMusicDirectory", "id={blue}", "/directory/child/0/title", "Morning"},
      {"getAlbumList2", "type=alphabeticalByName", "/albumList2/album/1/name", "Blue Hour"},
      {"getAlbumList2", "type=alphabeticalByName&offset=2&size=1", "/albumList2/album/0/name",
       "Mixes"},
      {"getAlbumList", "type=alphabeticalByName", "/albumList/album/0/title", "[Unknown Album]"},
      {"search3", "query=remix", "/searchResult3/song/1/title", "Cat Remix"},
      {"search3", "query=ANN", "/searchResult3/artist/0/name", "Ann Lee"},
      // A negative offset counts from the start; a huge count is cut short.
      {"search3", "query=remix&songOffset=-5&songCount=99999999999999999999",
       "/searchResult3/song/0/title", "Bob Remix"},
      {"search3", "query=remix&songOffset=18446744073709551615", "/searchResult3", json::object()},
      {"search2", "query=night", "/searchResult2/song/0/title", "Night Song"},
      {"getLyricsBySongId", "id={morning}", "/lyricsList/structuredLyrics/0/line/0/start", 500},
      {"getLyricsBySongId", "id={morning}", "/lyricsList/structuredLyrics/0/line/1/value", "World"},
      {"getLyricsBySongId", "id={morning}", "/lyricsList/structuredLyrics/0/lang", "und"},
      {"getLyricsBySongId", "id={night}", "/lyricsList", json::object()},
      {"getLyrics", "artist=ann%20lee&title=MORNING", "/lyrics/value", "Hello\nWorld"},
      // Refusals: missing parameters, ids that are not ours.
      {"getSong", "", "/error/code", 10},
      {"getSong", "id=..%2F..%2Fetc%2Fpasswd", "/error/code", 70},
      {"getSong", "id={blue}", "/error/code", 70},
      {"getAlbum", "id=al-..%2Fblue", "/error/code", 70},
      {"getAlbum", "id={night}", "/error/code", 70},
      {"getCoverArt", "id=ar-0000000000000000", "/error/code", 70},
      {"getAlbumList2", "type=mostPlayedEver", "/error/code", 0},
      {"search3", "query=a&songCount=ten", "/error/code", 0},
  };
  for (const auto& c : cases) {
    const std::string params = fill(c.params);
    const json expected =
        c.expected.is_string() ? json(fill(c.expected.get<std::string>())) : c.expected;
    const json answer = call(c.method, params);
    // value() with a json_pointer returns null when the path is missing, so a missing field shows
    // as a mismatch rather than an exception.
    EXPECT_EQ(answer.value(json::json_pointer(c.pointer), json()), expected)
        << c.method << "?" << params;
    // The same answer in XML: the value as an attribute (or an element's text).
    if (expected.is_structured()) continue;
    // The XML request sends no f parameter, so XML is what the route answers by default, and its
    // Content-Type is checked.
    const auto xml = get(c.method, params);
    ASSERT_TRUE(xml) << c.method;
    EXPECT_EQ(xml->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    // The key is the last pointer segment; for example, "/album/song/0/title" gives "title".
    const std::string key = c.pointer.substr(c.pointer.rfind('/') + 1);
    // Numbers and booleans are written as JSON text, so 2019 becomes "2019" and true becomes
    // "true", which is how they must appear in the XML.
    std::string text = expected.is_string() ? expected.get<std::string>() : expected.dump();
    // The test expects a newline as &#10; in the XML body, so "Hello\nWorld" is searched as
    // "Hello&#10;World".
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n'))
      text.replace(at, 1, "&#10;");
    // A key named "value" is element text, so the lyrics case looks for ">Hello&#10;World<". Every
    // other key is an attribute, such as title="Morning".
    const std::string shown = key == "value" ? ">" + text + "<" : key + "=\"" + text + "\"";
    EXPECT_NE(xml->body.find(shown), std::string::npos) << c.method << "?" << params << "\n"
                                                        << xml->body;
  }
}

TEST_F(SubsonicService, AnEmptyQueryPagesThroughEverySong) {
  // An empty query and a quoted empty query (%22%22) must both list every song.
  for (const std::string query : {"", "%22%22"}) {
    std::set<std::string> seen;
    // Two pages of 4, at offsets 0 and 4, give at most 8 distinct ids. This checks the whole
    // library only while the fixture holds no more than 8 songs. Using a set also catches pages
    // that overlap.
    for (int offset = 0; offset < 8; offset += 4) {
      const json page =
          call("search3", "query=" + query + "&songCount=4&songOffset=" + std::to_string(offset));
      for (const json& song : page["searchResult3"].value("song", json::array()))
        seen.insert(song["id"]);
    }
    EXPECT_EQ(seen.size(), fixture_->library().size()) << query;
  }
  // Expects every song back, which holds only while the library has at most the 100 songs asked
  // for.
  EXPECT_EQ(call("getRandomSongs", "size=100")["randomSongs"]["song"].size(),
            fixture_->library().size());
}

TEST_F(SubsonicService, CredentialsAreCheckedOnEveryRoute) {
  auto client = fixture_->catalog().client();
  // Maps a request to 200 for an ok status, or to its Subsonic error code. It returns -1 if the
  // transport fails or no code is present. It skips auth(), so each target carries its own
  // credentials or none.
  const auto code = [&client](const std::string& target) {
    const auto result = client.Get(target.c_str());
    if (!result) return -1;
    const json answer = json::parse(result->body, nullptr, false)["subsonic-response"];
    return answer["status"] == "ok" ? 200 : answer["error"].value("code", -1);
  };
  // The enc: form of p is accepted; a plain wrong password gives 40, and no credentials at all
  // give 10.
  EXPECT_EQ(code("/rest/ping?f=json&u=ann&p=enc:736573616d65"), 200);
  EXPECT_EQ(code("/rest/ping?f=json&u=ann&p=sesam"), 40);
  EXPECT_EQ(code("/rest/ping?f=json"), 10);
  // Streaming and covers refuse bad credentials too: a wrong password, or another user name with
  // the password that works for ann.
  EXPECT_EQ(code("/rest/stream?f=json&u=ann&p=wrong&id=" + song_id("blue/b-night.mp3")), 40);
  EXPECT_EQ(code("/rest/getCoverArt?f=json&u=bob&p=sesame&id=" + song_id("blue/a-encore.mp3")), 40);
  // The same parameters as a form, as the formPost extension allows.
  const auto posted =
      client.Post("/rest/getSong.view", "f=json&u=ann&p=sesame&id=" + song_id("blue/b-night.mp3"),
                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_EQ(json::parse(posted->body)["subsonic-response"]["song"]["title"], "Night Song");
  // An unknown method gets an HTTP 404 rather than a Subsonic error. get() sends valid
  // credentials, so the 404 comes from routing, not from authentication.
  const auto unknown = get("getNothing", "f=json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(SubsonicService, StreamsKeepByteRanges) {
  const std::string whole = testing::read_file(fixture_->root() + "/blue/b-night.mp3");
  const std::string id = "id=" + song_id("blue/b-night.mp3");
  // The range 10-19 is inclusive, so it covers ten bytes: the body must equal whole.substr(10,
  // 10), with status 206.
  const auto part = get("stream", id, {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, whole.substr(10, 10));
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 10-19/" + std::to_string(whole.size()));
  EXPECT_EQ(part->get_header_value("Accept-Ranges"), "bytes");
  // Without a Range header, download returns the whole file with status 200.
  const auto full = get("download", id);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 200);
  EXPECT_EQ(full->body, whole);
  // The last byte is at size - 1, so a range starting at size lies past the end and must give 416.
  const auto beyond = get("stream", id, {{"Range", "bytes=" + std::to_string(whole.size()) + "-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
}

TEST_F(SubsonicService, CoversAreScaledToTheSizeAsked) {
  // Returns the width from the JPEG header. It returns -1 for a transport failure, a non-200
  // status or a body TurboJPEG cannot read as a JPEG header. Only the header is decoded, never the
  // pixels.
  const auto width_of = [](const std::string& method, const std::string& params) {
    const auto result = get(method, params);
    if (!result || result->status != 200) return -1;
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int failed =
        tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(result->body.data()),
                            result->body.size(), &width, &height, &subsampling, &colorspace);
    tjDestroy(decoder);
    return failed != 0 ? -1 : width;
  };
  const std::string album = "id=" + album_id("blue%20hour");
  const std::string song = "id=" + song_id("blue/a-encore.mp3");
  EXPECT_EQ(width_of("getCoverArt", album), 300);
  // The expectations pin the sizes: no size gives a width of 300, size=100 gives 128, and size=64
  // gives exactly 64.
  EXPECT_EQ(width_of("getCoverArt", album + "&size=100"), 128);
  // A song's id also works as a cover id.
  EXPECT_EQ(width_of("getCoverArt", song + "&size=64"), 64);
  EXPECT_EQ(width_of("getCoverArt", album + "&size=100"), 128);  // from the cache
  // b-night has no cover, so the answer is error 70. The default of -1 shows up if no error is
  // present at all.
  const json none = call("getCoverArt", "id=" + song_id("blue/b-night.mp3"));
  EXPECT_EQ(none.value(json::json_pointer("/error/code"), -1), 70);
}

TEST(SubsonicRoutes, AreOffWithoutAUser) {
  // Without credentials the /rest routes are not served: even a user and password that work
  // elsewhere get an HTTP 404.
  const testing::SubsonicFixture fixture(/*with_credentials=*/false);
  const auto result = fixture.catalog().client().Get("/rest/ping.view?u=ann&p=sesame");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
}

}  // namespace
}  // namespace sonvela::catalog
