/*
 * Turns a Subsonic server's JSON reply into catalog values. read_subsonic_answer parses the body
 * without exceptions and unwraps "subsonic-response". It returns that object on "ok" and a
 * RemoteError classified by error code on "failed". The other public functions take that unwrapped
 * object and extract search songs, structured or plain lyrics, or the OpenSubsonic flag. Every
 * lookup goes through member and its helpers, which yield an empty value, 0 or nothing rather than
 * throwing on missing or mistyped members. Lyrics are built as LRC text with lrc_time_tag and
 * passed through normalize_lyrics.
 */
#include "catalog/bridge/remote_answer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "catalog/lyrics_text.h"

namespace sonvela::catalog::bridge {
namespace {

using nlohmann::json;

constexpr int kWrongCredentialsFirst = 40;  // 40..44: every sign-in failure
constexpr int kWrongCredentialsLast = 44;
constexpr int kNotFound = 70;
constexpr std::int64_t kMillisecondsPerMinute = 60000;
constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr std::int64_t kMillisecondsPerHundredth = 10;
// Times and offsets are cut to a thousand hours, far past any song, so their
// arithmetic cannot overflow.
constexpr std::int64_t kLongestTime = 1000LL * 3600 * kMillisecondsPerSecond;

// Returns null when object is not an object or has no member of that name.
const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// An absent member and a non-string member both give an empty string, the same as an empty value.
std::string text_of(const json& object, const char* name) {
  const json* value = member(object, name);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Ids are strings in the API, numbers on some servers: both are taken.
std::string id_of(const json& object, const char* name) {
  const json* value = member(object, name);
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  // dump() writes an integer as its decimal digits, e.g. 42 gives "42". Floats, booleans and other
  // types give an empty id.
  if (value->is_number_integer()) return value->dump();
  return {};
}

// A missing or non-numeric member gives 0. Floats are truncated toward zero, e.g. 12.9 gives 12.
// Unsigned values above the int64 maximum also give 0.
std::int64_t integer_of(const json& object, const char* name) {
  const json* value = member(object, name);
  if (!value || !value->is_number()) return 0;
  if (value->is_number_float()) {
    double number = value->get<double>();
    constexpr double kLargest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    // Comparisons with NaN are false, so NaN falls into this return too. The half-range bound
    // keeps the cast defined.
    if (!(number > -kLargest && number < kLargest)) return 0;  // NaN, huge
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_unsigned()) {
    auto number = value->get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(number);
  }
  return value->get<std::int64_t>();
}

// A member that is an array, or a lone object standing for an array of one
// (some servers write single entries that way).
std::vector<const json*> entries_of(const json& object, const char* name) {
  std::vector<const json*> entries;
  const json* value = member(object, name);
  if (!value) return entries;
  if (value->is_object()) {
    entries.push_back(value);
  } else if (value->is_array()) {
    for (const json& entry : *value) {
      if (entry.is_object()) entries.push_back(&entry);
    }
  }
  return entries;
}

// A missing "error" object gives code 0, which is classified as refused. The code is clamped to
// -1..1000 so the int cast is exact. Example: code 70 with message "x" gives "remote error 70: x"
// and not_found; code 41 gives wrong_credentials.
RemoteError error_of(const json& response) {
  RemoteError error;
  const json* details = member(response, "error");
  int code =
      details ? static_cast<int>(std::clamp<std::int64_t>(integer_of(*details, "code"), -1, 1000))
              : 0;
  std::string message = details ? text_of(*details, "message") : std::string();
  error.code = code;
  error.message = "remote error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
  if (code >= kWrongCredentialsFirst && code <= kWrongCredentialsLast) {
    error.failure = RemoteFailure::wrong_credentials;
  } else if (code == kNotFound) {
    error.failure = RemoteFailure::not_found;
  } else {
    error.failure = RemoteFailure::refused;
  }
  return error;
}

// Unsynced sets produce plain text lines. Synced lines are each prefixed with a tag for start
// minus offset, floored at 0: start 5000 with offset 1500 gives "[00:03.50]".
std::optional<std::string> lrc_of_lines(const json& lyrics, bool synced) {
  // The offset means what an LRC [offset:] tag means: positive shows earlier.
  std::int64_t offset = synced ? integer_of(lyrics, "offset") : 0;
  std::string text;
  // After both clamps, start - offset lies within ±2000 hours, far inside int64.
  offset = std::clamp(offset, -kLongestTime, kLongestTime);
  for (const json* line : entries_of(lyrics, "line")) {
    if (synced) {
      std::int64_t start = std::clamp<std::int64_t>(integer_of(*line, "start"), 0, kLongestTime);
      text += lrc_time_tag(std::max<std::int64_t>(start - offset, 0));
    }
    text += text_of(*line, "value");
    text += '\n';
  }
  return normalize_lyrics(text);
}

}  // namespace

RemoteResult<json> read_subsonic_answer(std::string_view body) {
  // With exceptions off, bad JSON yields a discarded value. member then finds no object and the
  // answer is reported as not_subsonic.
  json answer = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  const json* response = member(answer, "subsonic-response");
  if (!response || !response->is_object()) {
    return RemoteError{RemoteFailure::not_subsonic, 0, "remote answer is not a Subsonic answer"};
  }
  std::string status = text_of(*response, "status");
  // Returns a copy of the inner response object, so callers no longer need the outer wrapper.
  if (status == "ok") return json(*response);
  if (status == "failed") return error_of(*response);
  return RemoteError{RemoteFailure::not_subsonic, 0, "remote answer has no status"};
}

bool is_open_subsonic(const json& response) {
  const json* flag = member(response, "openSubsonic");
  return flag && flag->is_boolean() && flag->get<bool>();
}

std::vector<RemoteSong> songs_of_search3(const json& response) {
  std::vector<RemoteSong> songs;
  const json* result = member(response, "searchResult3");
  if (!result) return songs;
  for (const json* entry : entries_of(*result, "song")) {
    RemoteSong song;
    song.id = id_of(*entry, "id");
    // Entries without a usable id are skipped whole.
    if (song.id.empty()) continue;
    song.title = text_of(*entry, "title");
    song.artist = text_of(*entry, "artist");
    song.album = text_of(*entry, "album");
    song.cover_art = id_of(*entry, "coverArt");
    song.suffix = text_of(*entry, "suffix");
    song.content_type = text_of(*entry, "contentType");
    // Negative or missing durations and sizes become 0.
    song.duration_seconds = std::max<std::int64_t>(integer_of(*entry, "duration"), 0);
    song.size = static_cast<std::uint64_t>(std::max<std::int64_t>(integer_of(*entry, "size"), 0));
    songs.push_back(std::move(song));
  }
  return songs;
}

std::optional<std::string> lyrics_of_structured(const json& response) {
  const json* list = member(response, "lyricsList");
  if (!list) return std::nullopt;
  std::vector<const json*> sets = entries_of(*list, "structuredLyrics");
  auto is_synced = [](const json* set) {
    const json* flag = member(*set, "synced");
    return flag && flag->is_boolean() && flag->get<bool>();
  };
  // All synced sets are tried before any unsynced one, each pass in list order. The first set for
  // which normalize_lyrics yields text wins.
  for (bool synced : {true, false}) {
    for (const json* set : sets) {
      if (is_synced(set) != synced) continue;
      if (auto text = lrc_of_lines(*set, synced)) return text;
    }
  }
  return std::nullopt;
}

std::optional<std::string> lyrics_of_plain(const json& response) {
  const json* lyrics = member(response, "lyrics");
  if (!lyrics) return std::nullopt;
  return normalize_lyrics(text_of(*lyrics, "value"));
}

// Negative input becomes 0. Trace for 83456 ms: 1 minute, 23 seconds, 45 hundredths, giving
// "[01:23.45]". The width of 2 is a minimum, so minutes above 99 print in full, and the 48-byte
// buffer holds three int64 values.
std::string lrc_time_tag(std::int64_t milliseconds) {
  milliseconds = std::max<std::int64_t>(milliseconds, 0);
  std::int64_t minutes = milliseconds / kMillisecondsPerMinute;
  std::int64_t seconds = milliseconds % kMillisecondsPerMinute / kMillisecondsPerSecond;
  std::int64_t hundredths = milliseconds % kMillisecondsPerSecond / kMillisecondsPerHundredth;
  char tag[48];
  std::snprintf(tag, sizeof tag, "[%02" PRId64 ":%02" PRId64 ".%02" PRId64 "]", minutes, seconds,
                hundredths);
  return tag;
}

}  // namespace sonvela::catalog::bridge
