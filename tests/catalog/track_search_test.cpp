// Finding songs by name and by id in an index built by hand.

#include "catalog/track_search.h"
#include "catalog/library.h"
#include "catalog/search_folding.h"
#include "catalog/track_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace sonvela::catalog {
namespace {

// One song in the single test folder: its file name, title and singer.
struct Song {
  const char* file;
  const char* title;
  const char* singer;
};

// Builds a library with one folder, "/music", and hashes each track's id from the bare file name.
// finish() is called once, after the last add_track and before any search.
Library library_of(std::initializer_list<Song> songs) {
  Library library;
  const auto folder = library.add_folder(Folder{"/music", "", ""});
  for (const Song& song : songs) {
    Track track;
    track.id = track_id_for_path(song.file);
    track.folder = folder;
    track.file_name = song.file;
    track.title = song.title;
    track.singer = song.singer;
    library.add_track(std::move(track));
  }
  library.finish();
  return library;
}

// Turns the indices from find_tracks_by_name into titles, kept in rank order.
std::vector<std::string> titles_found(const Library& library, std::string_view input) {
  std::vector<std::string> titles;
  for (const auto index : find_tracks_by_name(library, input))
    titles.push_back(library.tracks()[index].title);
  return titles;
}

using Titles = std::vector<std::string>;

TEST(TrackSearch, EveryWordInTitleOrSingerIgnoringCase) {
  const Library library = library_of({
      {"a.mp3", "Summer Breeze", "Aurora Lane"},
      {"b.mp3", "Winter Song", "aurora lane"},
      {"c.mp3", "ΣΊΣΥΦΟΣ", "Ελένη"},
      {"d.mp3", "Straße", "Ｆｕｌｌ Ｗｉｄｔｈ"},
      {"e.mp3", "抖音热歌 · 晚风", "晨曦乐队"},
  });
  // Each word must appear in the title or the singer, ignoring case. No song has both "summer" and
  // "winter", so that search finds nothing.
  EXPECT_EQ(titles_found(library, "aurora"), (Titles{"Summer Breeze", "Winter Song"}));
  EXPECT_EQ(titles_found(library, "SUMMER lane"), (Titles{"Summer Breeze"}));
  EXPECT_EQ(titles_found(library, "summer winter"), Titles{});
  EXPECT_EQ(titles_found(library, "σίσυφος"), (Titles{"ΣΊΣΥΦΟΣ"}));  // Greek final sigma folds
  EXPECT_EQ(titles_found(library, "STRASSE"), (Titles{"Straße"}));
  EXPECT_EQ(titles_found(library, "full width"), (Titles{"Straße"}));  // full-width letters
  EXPECT_EQ(titles_found(library, "晚风\xE3\x80\x80乐队"),
            (Titles{"抖音热歌 · 晚风"}));  // ideographic space
  // Two words run together from different songs' titles match nothing.
  EXPECT_EQ(titles_found(library, "breezewinter"), Titles{});
}

TEST(TrackSearch, WordsDoNotReachAcrossTitleAndSinger) {
  const Library library = library_of({{"a.mp3", "Blue", "Sky"}});
  // Title and singer are not joined into one string, so "bluesky" fails. "ue sk" matches because
  // each word is a substring of one field: "ue" of Blue and "sk" of Sky.
  EXPECT_EQ(titles_found(library, "bluesky"), Titles{});
  EXPECT_EQ(titles_found(library, "ue sk"), (Titles{"Blue"}));
}

TEST(TrackSearch, ExactTitleThenTitlePrefixThenPathOrder) {
  const Library library = library_of({
      {"1.mp3", "Love Song Remix", "X"},
      {"2.mp3", "My Love Song", "X"},
      {"3.mp3", "love song", "X"},
      {"4.mp3", "Another", "Love Song Band"},
      {"5.mp3", "Love  Song", "X"},
      {"0.mp3", "love song (live)", "X"},
  });
  // The expected order traced: the exact title "love song" (3) comes first, since the input's
  // extra spaces are dropped. Next come the title-prefix matches in path order: "love song (live)"
  // (0), then "Love Song Remix" (1). The rest follow in path order: "My Love Song" (2), "Another"
  // through its singer (4), and "Love  Song" (5), whose double space keeps it out of the exact and
  // prefix tiers.
  EXPECT_EQ(titles_found(library, "  love   song "),
            (Titles{"love song", "love song (live)", "Love Song Remix", "My Love Song", "Another",
                    "Love  Song"}));
}

TEST(TrackSearch, NoWordsMatchesEverySongInPathOrder) {
  const Library library = library_of({{"b.mp3", "B", ""}, {"a.mp3", "A", ""}});
  // a.mp3 comes before b.mp3 even though it was added second, so the order is by path, not by
  // insertion. Whitespace-only input counts as no words.
  EXPECT_EQ(titles_found(library, ""), (Titles{"A", "B"}));
  EXPECT_EQ(titles_found(library, " \t "), (Titles{"A", "B"}));
}

struct TaggedSong {
  const char* folder;  // under /music
  const char* file;
  const char* title;
  const char* singer;
  const char* album;
};

// Each song gets the folder "/music/<folder>" with the folder name as its relative path, and an id
// hashed from "folder/file". add_folder is called once per song, even when two songs share a
// folder name.
Library library_of_tagged(std::initializer_list<TaggedSong> songs) {
  Library library;
  for (const TaggedSong& song : songs) {
    const std::string relative = song.folder;
    const auto folder = library.add_folder(Folder{"/music/" + relative, "", relative});
    Track track;
    track.id = track_id_for_path(relative + "/" + song.file);
    track.folder = folder;
    track.file_name = song.file;
    track.title = song.title;
    track.singer = song.singer;
    track.album = song.album;
    library.add_track(std::move(track));
  }
  library.finish();
  return library;
}

TEST(TrackSearch, AlbumFileAndFolderNamesPinyinAndTraditionalCharacters) {
  const Library library = library_of_tagged({
      {"华语/周杰伦", "07 晴天.mp3", "晴天", "周杰倫", "葉惠美"},
      {"Pop", "wind.mp3", "晚風", "", "Night Album"},
      {"Pop", "beyonce-halo.flac", "Halo", "Beyoncé", ""},
      {"Misc", "Untitled Demo.mp3", "Track 1", "", ""},
  });
  const struct {
    const char* input;
    Titles titles;
  } cases[] = {
      {"晚风", {"晚風"}},
      {"晚風", {"晚風"}},
      {"wanfeng", {"晚風"}},
      {"wan feng", {"晚風"}},
      {"wf", {"晚風"}},
      {"WF", {"晚風"}},
      {"beyonce", {"Halo"}},
      {"BEYONCÉ halo", {"Halo"}},
      {"周杰伦", {"晴天"}},
      {"zjl qt", {"晴天"}},
      {"叶惠美", {"晴天"}},            // album, Traditional in the tag
      {"华语", {"晴天"}},              // folder name
      {"untitled demo", {"Track 1"}},  // file name
      {"night album", {"晚風"}},
      {"晴", {"晴天"}},  // one character
      {"天 晴", {"晴天"}},
      {"pop wind", {"晚風"}},
      {"halo wanfeng", {}},
  };
  // Each case is checked on its own, and the input is printed when it fails.
  for (const auto& c : cases) EXPECT_EQ(titles_found(library, c.input), c.titles) << c.input;
}

TEST(TrackSearch, TitleOrSingerMatchesRankAboveOtherFields) {
  const Library library = library_of_tagged({
      {"a", "1.mp3", "Other", "", "Rain Album"},
      {"b", "2.mp3", "Songs", "Rain Singer", ""},
      {"c", "3.mp3", "Blue Rain", "", ""},
      {"rain", "4.mp3", "Four", "", ""},
      {"d", "5.mp3", "Rain", "", ""},
      {"d", "6.mp3", "Rainy Day", "", ""},
  });
  // The expected order traced: "Rain" is the exact title (d/5), and "Rainy Day" is a title prefix
  // (d/6). Then come "Songs", matched by its singer (b/2), and "Blue Rain", whose title contains
  // the word (c/3), in path order. The matches on album ("Other", a/1) and folder ("Four", rain/4)
  // come last, even though a/1 precedes them all by path.
  EXPECT_EQ(titles_found(library, "rain"),
            (Titles{"Rain", "Rainy Day", "Songs", "Blue Rain", "Other", "Four"}));
}

// The index against a plain look at every key, over enough songs that the
// lists span many blocks, for whole searches and for every page.
TEST(TrackSearch, IndexFindsWhatAScanOfEveryKeyFinds) {
  Library library;
  const auto folder = library.add_folder(Folder{"/music", "", ""});
  const char* const words[] = {"晚风", "晴天", "rain", "love", "summer",
                               "雨",   "abc",  "ab",   "a",    "周杰伦"};
  // 3000 songs are enough for the posting lists to span many blocks.
  constexpr int kSongs = 3000;
  for (int i = 0; i < kSongs; ++i) {
    Track track;
    track.file_name = "song" + std::to_string(i) + ".mp3";
    track.id = track_id_for_path(track.file_name);
    track.folder = folder;
    // A third word is appended with no space for every seventh song, which makes joined words. For
    // example, i = 14 gives "summer 晴天summer", which is why substring inputs such as "summerrain"
    // can hit.
    track.title = std::string(words[i % 10]) + " " + words[(i / 10) % 10] +
                  (i % 7 == 0 ? words[(i / 3) % 10] : "");
    // The singer changes every 100 songs, so multi-word inputs can match across title and singer.
    track.singer = words[(i / 100) % 10];
    library.add_track(std::move(track));
  }
  library.finish();
  for (const char* input : {"晚风", "rain love", "abc", "ab", "a", "雨 晴天", "summerrain",
                            "wanfeng", "zjl", "ain", "晴天 周杰伦 rain", "风晴", "nothing"}) {
    // The expected answer folds and splits the input the way the search does. It then keeps, in
    // index order, every track whose search_key contains all the words as substrings.
    const std::vector<std::string> input_words = search_words(fold_for_search(input));
    std::vector<std::uint32_t> expected;
    for (std::uint32_t t = 0; t < library.size(); ++t) {
      bool all = true;
      for (const std::string& word : input_words)
        all = all && library.search_key(t).find(word) != std::string::npos;
      if (all) expected.push_back(t);
    }
    std::vector<std::uint32_t> found = find_tracks_by_name(library, input);
    std::vector<std::uint32_t> paged;
    // Fetches pages of 10 until a short page arrives; a total that is a multiple of 10 ends on an
    // empty page. The pages joined together must equal the whole ranked list, in order.
    for (std::size_t first = 0;; first += 10) {
      const auto page = find_tracks_page(library, input, first, 10);
      paged.insert(paged.end(), page.begin(), page.end());
      if (page.size() < 10) break;
    }
    EXPECT_EQ(paged, found) << input;
    // The ranked order is not index order, so found is sorted before being compared with the scan.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected) << input;
  }
}

// A library changed on top of its base ranks and pages exactly as the same
// songs indexed whole: songs taken out, retitled, added between and after the
// base's paths and in a new folder, over two rounds of changes.
TEST(Library, ChangesOnTopOfABaseSearchLikeTheWholeIndex) {
  struct Entry {
    std::string folder;
    std::string file;
    std::string title;
    std::string singer;
  };
  const char* const words[] = {"晚风", "晴天", "rain", "love",  "summer",
                               "雨",   "abc",  "ab",   "周杰伦"};
  // Keyed by full path, so iteration runs in path order and put replaces any entry at the same
  // path.
  std::map<std::string, Entry> songs;  // by path
  const auto put = [&songs](Entry entry) {
    songs[entry.folder + "/" + entry.file] = std::move(entry);
  };
  // 2000 songs alternate between folders a and b, with even file numbers from 10000 to 13998, so
  // the odd numbers added later fall between them.
  for (int i = 0; i < 2000; ++i) {
    put({i % 2 ? "/music/b" : "/music/a", "song" + std::to_string(10000 + i * 2) + ".mp3",
         std::string(words[i % 9]) + " " + words[(i / 9) % 9], words[(i / 81) % 9]});
  }
  // Leaves folder unset; whole_of fills it in with the folder's index.
  const auto track_of = [](const Entry& entry) {
    Track track;
    track.id = track_id_for_path(entry.folder + "/" + entry.file);
    track.file_name = entry.file;
    track.title = entry.title;
    track.singer = entry.singer;
    return track;
  };
  // Rebuilds from scratch the library that the layered one must match. Folders are added on first
  // sight in path order, and substr(7) drops the seven characters of "/music/" to form the
  // relative path.
  const auto whole_of = [&] {
    Library library;
    std::map<std::string, std::uint32_t> folders;
    for (const auto& [path, entry] : songs) {
      auto [it, added] = folders.emplace(entry.folder, 0);
      if (added) it->second = library.add_folder(Folder{entry.folder, "", entry.folder.substr(7)});
      Track track = track_of(entry);
      track.folder = it->second;
      library.add_track(std::move(track));
    }
    library.finish();
    return library;
  };
  auto current = std::make_shared<const Library>(whole_of());

  for (int round = 0; round < 2; ++round) {
    std::set<std::string> gone_paths;
    std::vector<Library::NewTrack> added;
    // A retitled or new song's path is also marked gone, so any old copy in the base is dropped
    // and the new version comes only from added.
    const auto add = [&](Entry entry) {
      gone_paths.insert(entry.folder + "/" + entry.file);
      added.push_back({track_of(entry), Folder{entry.folder, "", entry.folder.substr(7)}, ""});
      put(std::move(entry));
    };
    // Removes every seventh song, starting at i = 0 in round 0 and at i = 1 in round 1.
    for (int i = round; i < 2000; i += 7) {  // taken out
      const std::string path = std::string(i % 2 ? "/music/b" : "/music/a") + "/song" +
                               std::to_string(10000 + i * 2) + ".mp3";
      gone_paths.insert(path);
      songs.erase(path);
    }
    // Songs already removed are skipped. When i % 3 is nonzero the new title is "晚风"; otherwise it
    // is "rain <round>".
    for (int i = 3 + round; i < 2000; i += 11) {  // retitled, some to exactly a searched title
      const auto it = songs.find(std::string(i % 2 ? "/music/b" : "/music/a") + "/song" +
                                 std::to_string(10000 + i * 2) + ".mp3");
      if (it == songs.end()) continue;
      Entry changed = it->second;
      changed.title = i % 3 ? "晚风" : "rain " + std::to_string(round);
      add(changed);
    }
    // The new numbers are odd (10001 + 2i + 1000 × round), so in folder a they sort between the
    // base's even numbers. Folder c sorts after a and b, and "/music/0" sorts before every other
    // folder.
    for (int i = 0; i < 300; ++i) {  // between the base's paths, after them, and in a new folder
      add({i % 3 == 0   ? "/music/a"
           : i % 3 == 1 ? "/music/c"
                        : "/music/0",
           "song" + std::to_string(10001 + i * 2 + round * 1000) + ".mp3",
           std::string(words[(i + round) % 9]) + " love", words[i % 9]});
    }
    // Builds the next library on top of the current one. The predicate gets each base track with
    // its folder and says whether it is gone; added supplies the new tracks with their folders.
    current = std::make_shared<const Library>(Library::changed(
        current,
        [&](const Folder& folder, const Track& track) {
          return gone_paths.count(folder.path + "/" + track.file_name) > 0;
        },
        std::move(added)));
    // layered() shows the result sits on its base. folded() flattens it, and the flattened copy
    // must search the same way.
    ASSERT_TRUE(current->layered());
    const Library whole = whole_of();
    const Library folded = current->folded();
    ASSERT_EQ(current->size(), whole.size());
    // Indices differ between libraries, so results are compared as path plus title.
    const auto paths = [](const Library& library, const std::vector<std::uint32_t>& found) {
      std::vector<std::string> out;
      for (const auto index : found)
        out.push_back(library.track_path(library.tracks()[index]) + " " +
                      library.tracks()[index].title);
      return out;
    };
    for (const char* input : {"", "晚风", "rain", "rain 0", "love", "ab", "a", "wanfeng", "雨 晴天",
                              "周杰伦 love", "nothing"}) {
      const auto expected = paths(whole, find_tracks_by_name(whole, input));
      EXPECT_EQ(paths(*current, find_tracks_by_name(*current, input)), expected)
          << input << " round " << round;
      EXPECT_EQ(paths(folded, find_tracks_by_name(folded, input)), expected)
          << input << " round " << round;
      std::vector<std::uint32_t> paged;
      for (std::size_t first = 0;; first += 10) {
        const auto page = find_tracks_page(*current, input, first, 10);
        paged.insert(paged.end(), page.begin(), page.end());
        if (page.size() < 10) break;
      }
      EXPECT_EQ(paths(*current, paged), expected) << input << " round " << round;
    }
    // Every song of the rebuilt library must be found by id in the layered one, with the same
    // title and path.
    for (const Track& track : whole.tracks()) {
      const Track* found = current->find(track.id);
      ASSERT_NE(found, nullptr) << track.file_name;
      EXPECT_EQ(found->title, track.title);
      EXPECT_EQ(current->track_path(*found), whole.track_path(track));
    }
    // In round 0 this is /music/a/song10000, the song i = 0 removed that round, so its id must no
    // longer resolve.
    EXPECT_EQ(current->find(track_id_for_path("/music/a/song" +
                                              std::to_string(10000 + round * 7 * 2) + ".mp3")),
              nullptr);
  }
}

TEST(Library, FindsTracksByStableUniqueIds) {
  const Library library = library_of({{"a.mp3", "A", ""}, {"b.mp3", "B", ""}});
  const Track* a = library.find(track_id_for_path("a.mp3"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->title, "A");
  EXPECT_EQ(library.find(track_id_for_path("c.mp3")), nullptr);
  // The path joins the folder path and the file name.
  EXPECT_EQ(library.track_path(*a), "/music/a.mp3");
}

// Three tracks all claim id 42. After finish(), path order x, y, z gives them 42, 43 and 44,
// whatever the order of insertion (z, y, x).
TEST(Library, CollidingIdsTakeTheNextFreeNumberInPathOrder) {
  Library library;
  const auto folder = library.add_folder(Folder{"/m", "", ""});
  for (const char* name : {"z.mp3", "y.mp3", "x.mp3"}) {
    Track track;
    track.id = 42;
    track.folder = folder;
    track.file_name = name;
    track.title = name;
    library.add_track(std::move(track));
  }
  library.finish();
  EXPECT_EQ(library.find(42)->file_name, "x.mp3");
  EXPECT_EQ(library.find(43)->file_name, "y.mp3");
  EXPECT_EQ(library.find(44)->file_name, "z.mp3");
}

TEST(TrackId, FormatsAndParsesSixteenHexDigits) {
  EXPECT_EQ(format_track_id(0x0123456789abcdefull), "0123456789abcdef");
  // Upper-case hex digits parse as well.
  EXPECT_EQ(parse_track_id("0123456789ABCDEF"), 0x0123456789abcdefull);
  // Rejected inputs: wrong lengths (15 and 17 digits), a non-hex letter, a path, a leading sign
  // and a leading space.
  for (const char* bad : {"", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeg",
                          "../../etc/passwd", "+123456789abcdef", " 123456789abcdef"}) {
    EXPECT_EQ(parse_track_id(bad), std::nullopt) << bad;
  }
  // FNV-1a 64 of the empty path is its offset basis.
  EXPECT_EQ(track_id_for_path(""), 14695981039346656037ull);
}

}  // namespace
}  // namespace sonvela::catalog
