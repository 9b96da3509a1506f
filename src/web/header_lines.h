#pragma once
// The request header text: completing it with the default header set and
// taking its lines apart into name and value.

#include "text/text.h"

namespace sonvela::web {

inline constexpr const char* kDefaultAccept = "Accept: */*";
inline constexpr const char* kDefaultAcceptLanguage = "Accept-Language: zh-cn";
inline constexpr const char* kDefaultUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
inline constexpr const char* kDefaultContentType =
    "Content-Type: application/x-www-form-urlencoded";

// `headers` with the default lines it lacks appended, each after CR LF:
// Accept, Referer (`url`), Accept-Language, User-Agent and, for `method` 1
// (POST) only, Content-Type after lower-case "content-type" became
// "Content-Type". Each test is an exact substring search anywhere in the
// text. An empty text starts with the Accept line alone.
Text complete_headers(const Text& headers, const Text& url, int method);

// The part of `line` before its first ":", trimmed; empty without a ":".
Text header_name(const Text& line);

// Everything after the first ":" of `line`, trimmed; empty without a ":".
Text header_value(const Text& line);

}  // namespace sonvela::web
