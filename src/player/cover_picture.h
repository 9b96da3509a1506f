#pragma once
#include <chrono>
#include <cstddef>

#include "text/text.h"

namespace sonvela::player {

inline constexpr std::chrono::milliseconds kCoverDeadline{5000};
inline constexpr std::size_t kCoverMaxBytes = 10u << 20;

// A cover picture's bytes by HTTP GET: the whole fetch ends by `deadline`
// (a server that sends a byte now and then cannot stretch it) and keeps at
// most kCoverMaxBytes of body; empty on any failure, an error status, or a
// larger body.
Bytes fetch_cover_picture(const Text& url, std::chrono::milliseconds deadline = kCoverDeadline);

}  // namespace sonvela::player
