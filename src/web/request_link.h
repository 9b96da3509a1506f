#pragma once
// A media link as the client's HTTP libraries put it on the wire. Links come
// from the search service as typed by people: spaces, Chinese characters,
// stray control bytes. libcurl refuses such a link; FFmpeg escapes it its own
// way. Both the player and the download send the result of this one routine,
// which neither library changes further, so a link that plays also downloads
// and both ask the server for the same bytes.

#include <string>
#include <string_view>

#include "text/text.h"

namespace sonvela::web {

// True when `link` begins with "http://" or "https://", in any letter case.
bool is_web_link(std::string_view link);

// `utf8_link` with every byte a request line cannot carry written as "%" and
// two upper-case hex digits: controls, space, DEL, bytes of 0x80 and above,
// and " < > \ ^ ` { | }; a "%" not followed by two hex digits becomes "%25".
// Reserved characters and existing escapes stay as they are; the fragment
// ("#" and after) is dropped, as it never goes to the server.
std::string request_link_from_utf8(std::string_view utf8_link);

// The same for a link held as GBK text, converted to UTF-8 first.
std::string request_link(const Text& link);

}  // namespace sonvela::web
