// The catalog end to end: a library of real song files made in the test,
// scanned, served on 127.0.0.1 and asked over HTTP the way the client asks.

#include "catalog/library_scan.h"
#include "catalog/search_request.h"
#include "catalog/track_id.h"
#include "fixture_files.h"
#include "fixture_pictures.h"
#include "platform/code_page.h"
#include "running_catalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

namespace sonvela::catalog {
namespace {

using testing::RunningCatalog;
using testing::SongTags;
using testing::TemporaryFolder;

// The client's result pattern and its no-lyrics substitution.
const char* const kResultPattern =
    R"re("title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})re";
// The field keeps its trailing comma, so `"lrc":null,"url"` becomes `"lrc":"No lyrics that match
// the song.","url"`, which the result pattern can then match like any quoted field.
const char* const kNoLyricsField = "\"No lyrics that match the song.\",";

// The embedded picture is a PNG and the folder cover a JPEG, so the Content-Type in the answer
// shows which of the two was served.
const std::string kEmbeddedPicture = testing::solid_png(40, 30, 0x3366CC);
const std::string kFolderCover = testing::solid_jpeg(60, 60, 0xCC6633);
// The title holds a quote, a slash, a percent sign, a backslash, the text "null," and a character
// outside the 16-bit range, so one song exercises the JSON escaping, the client's null replacement
// and surrogate pairs.
const std::string kSpecialTitle = "晚风 \"Live\" / 100% \\ null, 🎵";

// Turns UTF-8 text into GBK bytes by way of UTF-16, so fixtures can carry GBK lyrics, tags and
// file names; a failed conversion is not checked before it is dereferenced.
std::string to_gbk(const std::string& utf8) {
  return *platform::from_utf16(936, *platform::to_utf16(65001, utf8));
}

// What the client does with the text: every "null," (any case) becomes its
// no-lyrics field.
std::string replace_nulls_like_the_client(const std::string& text) {
  // Compiled once, and without regard to case, so "NULL," is replaced as well. A literal "null,"
  // inside a title is replaced too, which is why the expected answer sends that comma escaped.
  static const std::regex null_comma("null,", std::regex::icase);
  return std::regex_replace(text, null_comma, kNoLyricsField);
}

// Picks 1 to 4 bytes by the code point's range; for example, 0xE9 gives 0xC3 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The client's field decoding, in UTF-8 instead of GBK: "\u" becomes "%u",
// the field is read as a script string literal, then unescape() runs.
std::string decode_like_the_client(std::string field) {
  for (size_t at = field.find("\\u"); at != std::string::npos; at = field.find("\\u", at + 2))
    field[at] = '%';
  std::u16string literal;
  // Bytes are widened one by one, so the field is expected to be ASCII: a raw multibyte UTF-8
  // character would come out as several separate code points. A backslash before b, f, n, r or t
  // gives that control character, and before anything else gives the character itself, so "\/"
  // gives '/'. The check known % 2 == 0 keeps a match on the letter positions of kEscapes, and a
  // lone trailing backslash is kept.
  for (size_t i = 0; i < field.size(); ++i) {
    char16_t c = static_cast<unsigned char>(field[i]);
    if (c == '\\' && i + 1 < field.size()) {
      const char next = field[++i];
      static const std::string kEscapes = "b\bf\fn\nr\rt\t";
      const size_t known = kEscapes.find(next);
      c = known != std::string::npos && known % 2 == 0 ? kEscapes[known + 1] : next;
    }
    literal += c;
  }
  std::u16string units;
  // The unescape pass turns "%uXXXX" into one unit and "%XX" into one unit, and copies anything
  // else as is. For example, "%u0025" gives 0x25 after skipping 5 characters plus the loop's own
  // step. A '%' without enough hex digits after it stays a plain '%'.
  for (size_t i = 0; i < literal.size(); ++i) {
    auto hex = [&](size_t from, size_t count) {
      if (from + count > literal.size()) return -1;
      int value = 0;
      for (size_t k = from; k < from + count; ++k) {
        const char16_t d = literal[k];
        int digit = -1;
        if (d >= '0' && d <= '9') digit = d - '0';
        if (d >= 'a' && d <= 'f') digit = d - 'a' + 10;
        if (d >= 'A' && d <= 'F') digit = d - 'A' + 10;
        if (digit < 0) return -1;
        value = value * 16 + digit;
      }
      return value;
    };
    if (literal[i] == '%' && i + 1 < literal.size() && literal[i + 1] == 'u' &&
        hex(i + 2, 4) >= 0) {
      units += static_cast<char16_t>(hex(i + 2, 4));
      i += 5;
    } else if (literal[i] == '%' && hex(i + 1, 2) >= 0) {
      units += static_cast<char16_t>(hex(i + 1, 2));
      i += 2;
    } else {
      units += literal[i];
    }
  }
  std::string out;
  // A high unit followed by a low one joins into one code point; for example, D800 DC00 gives
  // 0x10000. A lone surrogate is written as its own three-byte sequence.
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    append_utf8(out, c);
  }
  return out;
}

// The fields are in the order of the result pattern's five capture groups.
struct ClientRow {
  std::string title, author, lrc, url, pic;
};

// The response text read exactly as the client reads it.
std::vector<ClientRow> read_like_the_client(const std::string& body) {
  // The null replacement has to come first: the pattern wants all five fields quoted, so a row
  // with a bare null lyrics field would not be read at all.
  const std::string text = replace_nulls_like_the_client(body);
  // The lazy groups end each field at the first quote that is followed by the next field's name,
  // so the escaped quotes inside a title do not cut it short.
  const std::regex pattern(kResultPattern, std::regex::icase | std::regex::ECMAScript);
  std::vector<ClientRow> rows;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    rows.push_back({decode_like_the_client(m[1]), decode_like_the_client(m[2]),
                    decode_like_the_client(m[3]), decode_like_the_client(m[4]),
                    decode_like_the_client(m[5])});
  }
  return rows;
}

// The input must already be percent-encoded; it goes into the body as given.
std::string form(const std::string& input_encoded, int page, const std::string& type = "qq",
                 const std::string& filter = "name") {
  return "input=" + input_encoded + "&filter=" + filter + "&type=" + type +
         "&page=" + std::to_string(page);
}

class CatalogService : public ::testing::Test {
 protected:
  // The library is built once and shared by every test of the suite, and TearDownTestSuite deletes
  // it in reverse order: the catalog before the scan whose library it serves, then the folder.
  static void SetUpTestSuite() {
    folder_ = new TemporaryFolder;
    const std::string root = folder_->path();
    namespace fs = std::filesystem;
    fs::create_directories(root + "/hot");
    fs::create_directories(root + "/special");
    fs::create_directories(root + "/plain/deeper");
    for (int i = 1; i <= 25; ++i) {
      // Two digits keep the titles' text order the same as their numbers, from 01 to 25.
      const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
      testing::write_mp3(root + "/hot/" + number + ".mp3",
                         testing::titled("抖音热歌 " + number, "歌手"), 0.2);
    }
    // This song has a picture in its tag and a GBK .lrc beside it, in a folder that also holds
    // cover.jpg.
    SongTags special = testing::titled(kSpecialTitle, "晨曦乐队");
    special.picture = kEmbeddedPicture;
    testing::write_mp3(root + "/special/wanfeng.mp3", special);
    testing::write_file(root + "/special/wanfeng.lrc",
                        to_gbk("[00:01.00]晚风吹过\r\n[00:05.50]灯光亮起"));
    SongTags embedded = testing::titled("Embedded Lyrics");
    embedded.lyrics = "[00:02.00]Embedded line\n";
    testing::write_wav(root + "/special/embedded.wav", embedded);
    testing::write_file(root + "/special/cover.jpg", kFolderCover);
    testing::write_mp3(root + "/plain/quiet.mp3", testing::titled("Quiet Song", "Nobody"));
    testing::write_mp3(root + "/plain/deeper/untitled-song.mp3", SongTags{});
    testing::write_file(root + "/plain/junk.mp3", "this is not audio at all, only text pretending");
    testing::write_file(root + "/plain/notes.txt", "not a song");
    // Old Chinese files: a GBK title in a frame marked Latin-1, a GBK file name.
    SongTags gbk_tag;
    // The title frame is marked Latin-1 but holds GBK bytes, and the scan is expected to read it
    // as GBK.
    gbk_tag.raw_latin1_title = to_gbk("旧时光");
    testing::write_mp3(root + "/plain/old-tag.mp3", gbk_tag);
    testing::write_mp3(root + "/plain/" + to_gbk("老歌") + ".mp3", SongTags{});
    // Neither hidden folders nor a link back to the top are walked into.
    fs::create_directories(root + "/.Trash-1000");
    testing::write_mp3(root + "/.Trash-1000/deleted.mp3", testing::titled("Deleted Song"));
    fs::create_directory_symlink(root, root + "/plain/loop");

    scan_ = new ScanResult(scan_library(root));
    // The skipped files are given to the catalog so that its home page can list each one with the
    // reason.
    catalog_ = new RunningCatalog(scan_->library, scan_->skipped_files);
  }
  static void TearDownTestSuite() {
    delete catalog_;
    delete scan_;
    delete folder_;
  }

  static httplib::Result post(const std::string& body) {
    auto client = catalog_->client();
    // The client names its configured host; links are built on it.
    return client.Post("/music/so/", {{"Host", "127.0.0.1:8531"}}, body,
                       "application/x-www-form-urlencoded; charset=UTF-8");
  }
  static httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    return catalog_->client().Get(path.c_str(), headers);
  }
  // Gives a null JSON value when no answer came, and a discarded value when the body does not
  // parse, so a comparison fails instead of throwing.
  static nlohmann::json search(const std::string& body) {
    const auto result = post(body);
    if (!result) return nullptr;
    return nlohmann::json::parse(result->body, nullptr, false);
  }
  static std::string id_of(const std::string& relative_path) {
    return format_track_id(track_id_for_path(relative_path));
  }
  static std::string path_of(const std::string& relative_path) {
    return folder_->path() + "/" + relative_path;
  }

  static TemporaryFolder* folder_;
  static ScanResult* scan_;
  static RunningCatalog* catalog_;
};

TemporaryFolder* CatalogService::folder_ = nullptr;
ScanResult* CatalogService::scan_ = nullptr;
RunningCatalog* CatalogService::catalog_ = nullptr;

TEST_F(CatalogService, ScanIndexesSongsSkipsUnreadableFilesAndNamesUntitledOnes) {
  EXPECT_TRUE(scan_->folder_found);
  // 31 songs are expected: 25 hot songs, the two special ones, and quiet, untitled-song, old-tag
  // and the GBK-named file from plain.
  EXPECT_EQ(scan_->library.size(), 31u);
  EXPECT_EQ(scan_->skipped, 1u);  // junk.mp3; notes.txt is no song at all
  const Track* untitled = scan_->library.find(track_id_for_path("plain/deeper/untitled-song.mp3"));
  ASSERT_NE(untitled, nullptr);
  // With no tags, the name untitled-song splits at the hyphen as "Singer-Title", giving singer
  // "untitled" and title "song".
  EXPECT_EQ(untitled->title, "song");  // "Singer-Title"
  EXPECT_EQ(untitled->singer, "untitled");
  EXPECT_FALSE(scan_library(folder_->path() + "/missing").folder_found);
  EXPECT_EQ(scan_->library.find(track_id_for_path("plain/old-tag.mp3"))->title, "旧时光");
  EXPECT_EQ(scan_->library.find(track_id_for_path("plain/" + to_gbk("老歌") + ".mp3"))->title,
            "老歌");
  EXPECT_EQ(scan_->library.find(track_id_for_path(".Trash-1000/deleted.mp3")), nullptr);
  EXPECT_EQ(scan_->library.find(track_id_for_path("plain/loop/plain/quiet.mp3")), nullptr);
}

// The body is compared byte for byte, then read back the way the client reads it, which must give
// back the original title, singer and lyrics.
TEST_F(CatalogService, OneResultIsExactAndTheClientPatternReadsItBack) {
  const auto result = post(form("%E6%99%9A%E9%A3%8E", 1));  // 晚风
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const std::string expected =
      R"({"code":200,"error":"","data":[{"id":"088ab3f383094ff7",)"
      R"("title":"\u665a\u98ce \"Live\" \/ 100\u0025 \u005c null\u002c \ud83c\udfb5",)"
      R"("author":"\u6668\u66e6\u4e50\u961f",)"
      R"("lrc":"[00:01.00]\u665a\u98ce\u5439\u8fc7\r\n[00:05.50]\u706f\u5149\u4eae\u8d77\r\n",)"
      R"("url":"http:\/\/127.0.0.1:8531\/media\/088ab3f383094ff7",)"
      R"("pic":"http:\/\/127.0.0.1:8531\/cover\/088ab3f383094ff7"}]})";
  EXPECT_EQ(result->body, expected);

  // The round trip shows that every escape the server writes is one the client's decoding undoes.
  const std::vector<ClientRow> rows = read_like_the_client(result->body);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, kSpecialTitle);
  EXPECT_EQ(rows[0].author, "晨曦乐队");
  EXPECT_EQ(rows[0].lrc, "[00:01.00]晚风吹过\r\n[00:05.50]灯光亮起\r\n");
  EXPECT_EQ(rows[0].url, "http://127.0.0.1:8531/media/088ab3f383094ff7");
  EXPECT_EQ(rows[0].pic, "http://127.0.0.1:8531/cover/088ab3f383094ff7");
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
}

// The platform code does not change the result: each of the seven gives pages of 10, 10 and 5 rows
// for the 25 hot songs, and an empty fourth page.
TEST_F(CatalogService, PagesHoldTenTenAndFiveForEveryPlatformCode) {
  const std::string keyword = "%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C";  // 抖音热歌
  for (const char* type : {"qq", "netease", "kugou", "kuwo", "xiami", "5singyc", "5singfc"}) {
    std::vector<std::string> titles;
    std::vector<size_t> page_sizes;
    for (int page = 1; page <= 4; ++page) {
      const auto result = post(form(keyword, page, type));
      ASSERT_TRUE(result);
      const auto rows = read_like_the_client(result->body);
      page_sizes.push_back(rows.size());
      for (const auto& row : rows) titles.push_back(row.title);
    }
    EXPECT_EQ(page_sizes, (std::vector<size_t>{10, 10, 5, 0})) << type;
    ASSERT_EQ(titles.size(), 25u);
    EXPECT_EQ(titles.front(), "抖音热歌 01");
    EXPECT_EQ(titles.back(), "抖音热歌 25");
  }
  // A page far past the end is not refused; it answers code 200 with no data.
  EXPECT_EQ(search(form(keyword, 99999999)),
            nlohmann::json::parse(R"({"code":200,"error":"","data":[]})"));
}

TEST_F(CatalogService, SongWithoutLyricsCarriesNullWhichTheClientTurnsIntoItsText) {
  const auto result = post(form("quiet", 1));
  ASSERT_TRUE(result);
  // The bare null is what the client's replacement turns into its no-lyrics text.
  EXPECT_NE(result->body.find(R"("lrc":null,"url")"), std::string::npos) << result->body;
  const auto rows = read_like_the_client(result->body);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Quiet Song");
  EXPECT_EQ(rows[0].lrc, "No lyrics that match the song.");
  // A song without a cover still names its cover link, which answers 404.
  EXPECT_EQ(get("/cover/" + id_of("plain/quiet.mp3"))->status, 404);
}

TEST_F(CatalogService, EmbeddedLyricsAndCoversFromTagsOrTheFolder) {
  const auto rows = read_like_the_client(post(form("embedded", 1))->body);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].lrc, "[00:02.00]Embedded line\r\n");

  const auto folder_cover = get("/cover/" + id_of("special/embedded.wav"));
  ASSERT_TRUE(folder_cover);
  EXPECT_EQ(folder_cover->status, 200);
  EXPECT_EQ(folder_cover->body, kFolderCover);
  EXPECT_EQ(folder_cover->get_header_value("Content-Type"), "image/jpeg");

  // The embedded picture wins over the folder's cover.
  const auto embedded = get("/cover/" + id_of("special/wanfeng.mp3"));
  // The tag's PNG is served with its own type even though the folder holds cover.jpg.
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->body, kEmbeddedPicture);
  EXPECT_EQ(embedded->get_header_value("Content-Type"), "image/png");
}

TEST_F(CatalogService, MediaIsServedWithItsTypeAndByteRanges) {
  const std::string file = testing::read_file(path_of("special/wanfeng.mp3"));
  const std::string media = "/media/" + id_of("special/wanfeng.mp3");
  const std::string size = std::to_string(file.size());

  const auto whole = get(media);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, file);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/mpeg");
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  // A download is offered under the song's file name.
  EXPECT_EQ(whole->get_header_value("Content-Disposition"),
            "inline; filename=\"wanfeng.mp3\"; filename*=UTF-8''wanfeng.mp3");

  // The content_range field is the expected Content-Range header, which is also sent with a 416.
  const struct {
    std::string range;
    int status;
    size_t offset, length;
    std::string content_range;
  } cases[] = {
      {"bytes=100-199", 206, 100, 100, "bytes 100-199/" + size},
      {"bytes=-10", 206, file.size() - 10, 10,
       "bytes " + std::to_string(file.size() - 10) + "-" + std::to_string(file.size() - 1) + "/" +
           size},
      {"bytes=" + std::to_string(file.size() - 5) + "-99999999", 206, file.size() - 5, 5,
       "bytes " + std::to_string(file.size() - 5) + "-" + std::to_string(file.size() - 1) + "/" +
           size},
      {"bytes=" + size + "-", 416, 0, 0, "bytes */" + size},
      {"bytes=99999999-99999999", 416, 0, 0, "bytes */" + size},
  };
  for (const auto& c : cases) {
    const auto result = get(media, {{"Range", c.range}});
    ASSERT_TRUE(result) << c.range;
    EXPECT_EQ(result->status, c.status) << c.range;
    EXPECT_EQ(result->get_header_value("Content-Range"), c.content_range) << c.range;
    if (c.status == 206) {
      EXPECT_EQ(result->body, file.substr(c.offset, c.length)) << c.range;
    } else {
      // Refusals carry a JSON body whose code repeats the status.
      EXPECT_EQ(nlohmann::json::parse(result->body).at("code"), 416) << c.range;
    }
  }
  EXPECT_EQ(get("/media/" + id_of("special/embedded.wav"))->get_header_value("Content-Type"),
            "audio/wav");
}

// Neither relative paths, encoded dots, absolute paths, unknown ids, extra segments nor the id of
// a skipped or non-song file reaches a file: each gets a JSON 404 that holds none of the notes
// file's text.
TEST_F(CatalogService, NoRequestCanNameAPath) {
  const std::string secret = folder_->path() + "/plain/notes.txt";
  for (const std::string& path : std::vector<std::string>{
           "/media/../plain/notes.txt", "/media/..%2Fplain%2Fnotes.txt", "/media/" + secret,
           "/cover/%2E%2E%2Fetc", "/plain/notes.txt", "/special/wanfeng.mp3", "/media/",
           "/media/ffffffffffffffff", "/media/" + id_of("special/wanfeng.mp3") + "/x",
           "/cover/" + id_of("plain/notes.txt"), "/media/" + id_of("plain/junk.mp3")}) {
    const auto result = get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 404) << path;
    EXPECT_EQ(result->body.find("not a song"), std::string::npos) << path;
    EXPECT_EQ(nlohmann::json::parse(result->body, nullptr, false).value("code", 0), 404) << path;
  }
}

// Each bad form gets a 400 whose error text is compared exactly; a body of exactly
// kMaxRequestBodyBytes is read and refused as too long, while one byte more is refused before it
// is read.
TEST_F(CatalogService, BadFormsGetJsonRefusalsAndNeverStopTheService) {
  const std::string megabyte_input =
      "input=" + std::string(1 << 20, 'a') + "&filter=name&type=qq&page=1";
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"", "missing field input"},
      {"%%%", "invalid percent escape in the form"},
      {"input=a&filter=name&type=qq&page=0", "page must be a whole number from 1"},
      {"input=a&filter=name&type=qq&page=-1", "page must be a whole number from 1"},
      {"input=" + std::string(kMaxInputBytes + 1, 'a') + "&filter=name&type=qq&page=1",
       "input is too long"},
      {megabyte_input, "the form is too long"},
      {std::string(kMaxRequestBodyBytes, 'a'), "the form is too long"},
      {"input=%FF%FE&filter=name&type=qq&page=1", "input is not valid UTF-8"},
      {"input=a&filter=lyrics&type=qq&page=1", "unknown filter; use name or id"},
      {"input=a&filter=name&type=tidal&page=1",
       "unknown type; use qq, netease, kugou, kuwo, xiami, 5singyc or 5singfc"},
      {"input=xyz&filter=id&type=qq&page=1", "input is not a song id"},
  };
  // The whole body is checked, so the error text and the empty data list are fixed.
  for (const auto& c : cases) {
    const auto result = post(c.body);
    ASSERT_TRUE(result) << c.error;
    EXPECT_EQ(result->status, 400) << c.error;
    EXPECT_EQ(result->body, R"({"code":400,"error":")" + c.error + R"(","data":[]})");
  }
  // A body over the largest accepted is refused before it is read: the
  // client may see the refusal or a closed connection, the service goes on.
  post(std::string(kMaxRequestBodyBytes + 1, 'a'));
  // The search still works after the oversized post.
  EXPECT_EQ(post(form("quiet", 1))->status, 200);
}

// The id filter finds one song, so page 2 is empty, and an id that names no song gives an empty
// list, not an error.
TEST_F(CatalogService, IdFilterFindsOneSong) {
  const auto found =
      read_like_the_client(post(form(id_of("plain/quiet.mp3"), 1, "kuwo", "id"))->body);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "Quiet Song");
  EXPECT_TRUE(
      read_like_the_client(post(form(id_of("plain/quiet.mp3"), 2, "kuwo", "id"))->body).empty());
  // The id "0000000000000000" is well formed but matches no song.
  EXPECT_EQ(search(form("0000000000000000", 1, "qq", "id")),
            nlohmann::json::parse(R"({"code":200,"error":"","data":[]})"));
}

// The form fields may also come in the query string of a GET.
TEST_F(CatalogService, GetWithAQueryStringSearchesToo) {
  const auto result = get("/music/so/?input=Quiet&filter=name&type=qq&page=1");
  ASSERT_TRUE(result);
  EXPECT_EQ(read_like_the_client(result->body).size(), 1u);
}

// No Content-Encoding is sent, and the ten rows of page 1 read straight from the body.
TEST_F(CatalogService, AnswersAreNeverCompressedEvenWhenGzipIsOffered) {
  // The client sends "Accept-Encoding: gzip, deflate" but reads the body as it comes.
  auto client = catalog_->client();
  const auto result = client.Post("/music/so/", {{"Accept-Encoding", "gzip, deflate"}},
                                  form("%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C", 1),
                                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->has_header("Content-Encoding"));
  EXPECT_EQ(read_like_the_client(result->body).size(), 10u);
}

// Only loopback names with an optional valid port are answered, and links are built on the Host
// exactly as sent, so "LocalHost." stays as written. Any other name, or a malformed port, gets
// 421, and the refusal never repeats the header.
TEST_F(CatalogService, AnswersOnlyKnownHostNamesAndBuildsLinksOnThem) {
  const std::string port = std::to_string(catalog_->port());
  const std::string quiet_id = id_of("plain/quiet.mp3");
  const struct {
    std::string host;
    int status;
    std::string base;  // of the links, when answered
  } cases[] = {
      {"127.0.0.1:" + port, 200, "http://127.0.0.1:" + port},
      {"127.0.0.1:8531", 200,
       "http://127.0.0.1:8531"},  // the client's configured host, behind a forward
      {"127.0.0.1", 200, "http://127.0.0.1"},
      {"localhost:8531", 200, "http://localhost:8531"},
      {"LocalHost.", 200, "http://LocalHost."},
      // Names a rebinding page would send, and headers that are no host at all.
      {"evil.example", 421, ""},
      {"evil.example:" + port, 421, ""},
      {"127.0.0.1.evil.example", 421, ""},
      {"localhost.evil.example", 421, ""},
      {"192.168.1.20:8531", 421, ""},  // an address this connection did not come in on
      {"[::1]:8531", 421, ""},
      {"evil\"},{\"x", 421, ""},
      {"127.0.0.1:0", 421, ""},
      {"127.0.0.1:65536", 421, ""},
      {"127.0.0.1:", 421, ""},
      {"127.0.0.1:80:80", 421, ""},
  };
  auto client = catalog_->client();
  for (const auto& c : cases) {
    const auto result = client.Post("/music/so/", {{"Host", c.host}}, form("quiet", 1),
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << c.host;
    EXPECT_EQ(result->status, c.status) << c.host;
    // For answered hosts, the media link of the one quiet row must start with the expected base.
    if (c.status == 200) {
      EXPECT_EQ(read_like_the_client(result->body).at(0).url, c.base + "/media/" + quiet_id)
          << c.host;
    } else {
      // The word "evil" must not show up in the body, so the refusal does not echo the sent header
      // back.
      EXPECT_EQ(result->body.find("evil"), std::string::npos) << c.host;
      EXPECT_EQ(nlohmann::json::parse(result->body, nullptr, false).value("code", 0), 421)
          << c.host;
    }
  }
  // Every route checks it, not only the search.
  for (const std::string& path :
       {std::string("/"), "/media/" + quiet_id, "/cover/" + id_of("special/wanfeng.mp3")}) {
    EXPECT_EQ(get(path, {{"Host", "evil.example"}})->status, 421) << path;
    EXPECT_EQ(get(path, {{"Host", "localhost"}})->status, 200) << path;
  }
}

// Names given in host_names are matched without regard to case or a trailing dot, and links keep
// the name as it was sent.
TEST_F(CatalogService, NamesGivenWithHostNameAreAnsweredToo) {
  ServiceSettings settings = RunningCatalog::settings_for(scan_->library);
  settings.host_names = {"music.home.arpa"};
  const RunningCatalog named(scan_->library, settings);
  auto client = named.client();
  for (const std::string host : {"music.home.arpa:8531", "Music.Home.Arpa."}) {
    const auto result = client.Post("/music/so/", {{"Host", host}}, form("quiet", 1),
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << host;
    ASSERT_EQ(result->status, 200) << host;
    EXPECT_EQ(read_like_the_client(result->body).at(0).url,
              "http://" + host + "/media/" + id_of("plain/quiet.mp3"));
  }
  EXPECT_EQ(client.Get("/", {{"Host", "other.home.arpa"}})->status, 421);
  // The first catalog was not told the name.
  EXPECT_EQ(get("/", {{"Host", "music.home.arpa"}})->status, 421);
}

// The home page shows the song count, each skipped file with its reason, and the search path.
TEST_F(CatalogService, HomePageShowsTheLibrary) {
  const auto result = get("/");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_NE(result->body.find("<strong>31</strong> songs"), std::string::npos);
  // Files left out are named with the reason.
  EXPECT_NE(result->body.find("plain/junk.mp3</code>: no audio stream"), std::string::npos)
      << result->body;
  EXPECT_NE(result->body.find("/music/so/"), std::string::npos);
}

// Each thread searches page 1, 2 or 3 by i % 3 and fetches the first 1024 bytes of one song; page
// 3 holds the last 5 of the 25 songs, the others 10.
TEST_F(CatalogService, FiftyClientsAtOnceAreAllServed) {
  constexpr int kClients = 50;
  std::atomic<int> good{0};
  std::mutex failures_lock;
  std::string failures;
  std::vector<std::thread> clients;
  const std::string media = "/media/" + id_of("special/wanfeng.mp3");
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto client = catalog_->client();
      const auto page =
          client.Post("/music/so/", form("%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C", 1 + i % 3),
                      "application/x-www-form-urlencoded");
      const auto part = client.Get(media.c_str(), {{"Range", "bytes=0-1023"}});
      // A client counts as good only if both answers came and match exactly; otherwise its
      // statuses or errors are added to the failure message.
      if (page && page->status == 200 &&
          read_like_the_client(page->body).size() == (i % 3 == 2 ? 5u : 10u) && part &&
          part->status == 206 && part->body.size() == 1024) {
        ++good;
      } else {
        // The threads append to one string, so the lock keeps their lines whole.
        const std::lock_guard lock(failures_lock);
        failures += "client " + std::to_string(i) + ": search " +
                    (page ? std::to_string(page->status) : httplib::to_string(page.error())) +
                    ", media " +
                    (part ? std::to_string(part->status) : httplib::to_string(part.error())) + "\n";
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(good.load(), kClients) << failures;
}

}  // namespace
}  // namespace sonvela::catalog
