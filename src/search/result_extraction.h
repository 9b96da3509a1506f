#pragma once
// Reading results out of the service's JSON text with one pattern: the text
// is never parsed as JSON.

#include "text/no_lyrics_text.h"
#include "text/text.h"

namespace sonvela::search {

// Five lazy groups: title, author, lrc, url, pic. It begins with the letter
// t (no quote before it) and ends with a quote and a closing brace.
inline constexpr const char* kResultPattern =
    R"re(title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})re";

// A full page; after one, another page may exist.
inline constexpr int kFullPageSize = 10;

// Every "null," (any letter case) becomes a string field holding the
// no-lyrics text, so results whose lyrics are null match the pattern too.
Text substitute_no_lyrics(const Text& response);

}  // namespace sonvela::search
