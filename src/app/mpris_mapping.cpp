/*
 * These are plain computations behind the MPRIS service, with no Qt and no shared state;
 * MprisService calls them on each request and refresh. They turn panel and engine facts into bus
 * values: status, track object paths, microseconds and percent-encoded cover URLs. Bus requests go
 * the other way, onto panel controls: seek targets are clamped and mapped onto the
 * 0..kSliderMaximum slider, rows are chosen with wrap-around, and volumes are clamped. Two
 * PlayerState snapshots are diffed into the property names that PropertiesChanged must carry.
 */
#include "app/mpris_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sonvela::app::mpris {

const char* status_name(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::kPlaying: return "Playing";
    case PlaybackStatus::kPaused: return "Paused";
    // kStopped falls out to the shared return, so any value outside the enum is also named
    // Stopped.
    case PlaybackStatus::kStopped: break;
  }
  return "Stopped";
}

PlaybackStatus playback_status(bool playing_look, std::uint32_t activity) {
  if (playing_look) return PlaybackStatus::kPlaying;
  // Any other activity, including the 0 the service passes when there is no stream, counts as
  // stopped.
  constexpr std::uint32_t kActivityPaused = 3;
  return activity == kActivityPaused ? PlaybackStatus::kPaused : PlaybackStatus::kStopped;
}

std::string track_id_path(int row, std::string_view media_url) {
  // FNV-1a over the link tells songs apart; the row keeps two rows of the
  // same link apart.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : media_url) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  char path[64];
  // A negative row prints as 0, and the hash is always 16 hex digits, so the path stays well
  // within the 64-byte buffer and uses only letters, digits, '_' and '/'.
  std::snprintf(path, sizeof path, "/org/sonvela/Track/row%d_%016llx", std::max(row, 0),
                static_cast<unsigned long long>(hash));
  return path;
}

std::int64_t to_microseconds(double seconds) {
  // The condition is written as a negated >= so that NaN, which fails every comparison, also gives
  // -1.
  if (!(seconds >= 0)) return -1;
  // The value is truncated toward zero, e.g. 2.5 s gives 2500000.
  return static_cast<std::int64_t>(seconds * static_cast<double>(kMicrosecondsPerSecond));
}

std::int64_t seek_target(std::int64_t position_us, std::int64_t offset_us, std::int64_t length_us) {
  const std::int64_t length = std::max<std::int64_t>(length_us, 0);
  const std::int64_t position = std::clamp<std::int64_t>(position_us, 0, length);
  // Offsets come from outside: keep the sum from overflowing.
  if (offset_us > 0 && offset_us > length - position) return length;
  if (offset_us < 0 && offset_us < -position) return 0;
  return position + offset_us;
}

std::optional<int> slider_position_for(std::int64_t target_us, std::int64_t length_us) {
  if (length_us <= 0) return std::nullopt;
  const double share = static_cast<double>(std::clamp<std::int64_t>(target_us, 0, length_us)) /
                       static_cast<double>(length_us);
  // The first step at or after the target (less a hair of rounding), so the
  // clock then shows the second that was asked for.
  constexpr double kRoundingSlack = 1e-6;
  // For example, with length 180000000 and target 61000000, the share × 1000 is 338.89, which
  // rounds up to 339. The slack stops a product like 250.0000001 from becoming 251.
  return std::clamp(static_cast<int>(std::ceil(share * kSliderMaximum - kRoundingSlack)), 0,
                    kSliderMaximum);
}

int next_row(int current, int row_count) {
  if (row_count <= 0) return -1;
  // From the last row, or past it, the step wraps to 0. From -1, when nothing is loaded, max gives
  // row 0.
  return current >= row_count - 1 ? 0 : std::max(current + 1, 0);
}

int previous_row(int current, int row_count) {
  if (row_count <= 0) return -1;
  // From row 0, from -1, or from a row past the end, the step goes to the last row; with 3 rows, 1
  // gives 0 and 5 gives 2.
  return current <= 0 || current > row_count - 1 ? row_count - 1 : current - 1;
}

int row_to_select(int current, int row_count) {
  if (row_count <= 0) return -1;
  return current >= 0 && current < row_count ? current : 0;
}

std::optional<float> engine_volume(double requested) {
  // std::clamp would pass NaN through unchanged, so it is refused before clamping.
  if (std::isnan(requested)) return std::nullopt;
  return static_cast<float>(std::clamp(requested, 0.0, 1.0));
}

std::string file_url(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : absolute_path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '_' ||
                       c == '.' || c == '~';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0x0F];
    }
  }
  return url;
}

std::string picture_extension(const Bytes& picture) {
  const std::string_view bytes(reinterpret_cast<const char*>(picture.data()), picture.size());
  if (bytes.starts_with("\x89PNG")) return ".png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return ".jpg";
  if (bytes.starts_with("GIF8")) return ".gif";
  if (bytes.starts_with("BM")) return ".bmp";
  // With fewer than 8 bytes substr would throw; requiring 12 also ensures a full four-byte tag is
  // compared.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
    return ".webp";
  return {};
}

std::vector<std::string> changed_properties(const PlayerState& before, const PlayerState& after) {
  std::vector<std::string> names;
  const auto note = [&](bool differs, const char* name) {
    if (differs) names.emplace_back(name);
  };
  note(before.status != after.status, "PlaybackStatus");
  // The defaulted == compares every field, so a new cover URL, or a length that becomes known,
  // also counts as a Metadata change.
  note(before.metadata != after.metadata, "Metadata");
  // This is an exact double comparison, so any change the engine reports back is announced.
  note(before.volume != after.volume, "Volume");
  note(before.can_play != after.can_play, "CanPlay");
  note(before.can_pause != after.can_pause, "CanPause");
  note(before.can_seek != after.can_seek, "CanSeek");
  note(before.can_go_next != after.can_go_next, "CanGoNext");
  note(before.can_go_previous != after.can_go_previous, "CanGoPrevious");
  return names;
}

}  // namespace sonvela::app::mpris
