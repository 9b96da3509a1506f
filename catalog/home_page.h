#pragma once
// The page a browser shows at "/": what the catalog holds and how to search
// it. The client opens it from the play button when no row is selected.

#include "catalog/library.h"
#include "catalog/live_library.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sonvela::catalog {

// The page for `library` as `status` describes its scans: size, folders, the
// last full scan's time and duration, and every file left out with the reason.
std::string home_page_html(const Library& library, const LibraryStatus& status,
                           std::string_view base_url);

// The page when the songs come from a remote Subsonic server.
std::string bridge_home_page_html(std::string_view base_url);

}  // namespace sonvela::catalog
