#include "catalog/home_page.h"

#include "catalog/search_request.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sonvela::catalog {
namespace {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A long list of files left out is cut here; the rest is counted.
constexpr std::size_t kSkippedFilesShown = 1000;

std::string plural(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string utc_time_text(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string scan_html(const Library& library, const LibraryStatus& status) {
  std::string html = "<p>This library holds <strong>" + std::to_string(library.size()) +
                     "</strong> song" + (library.size() == 1 ? "" : "s");
  if (!status.folders.empty()) {
    html += " from ";
    for (std::size_t i = 0; i < status.folders.size(); ++i) {
      html +=
          (i == 0 ? "" : ", ") + std::string("<code>") + escape_html(status.folders[i]) + "</code>";
    }
  }
  html += ".";
  if (status.scanning)
    html += " A scan of the folders is under way; new songs appear as it finishes.";
  if (status.last_scan) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", status.last_scan_seconds);
    html += " Last full scan: " + utc_time_text(*status.last_scan) + ", " + seconds + " s.";
  } else if (!status.scanning) {
    html += " The folders have not been scanned yet.";
  }
  html += "</p>\n";
  if (!status.notice.empty()) html += "<p>" + escape_html(status.notice) + "</p>\n";
  if (status.skipped.empty() && status.unreadable_folders.empty()) return html;
  html += "<h2>Left out</h2>\n<p>" + plural(status.skipped.size(), "file") +
          " with a song's name could not be used";
  if (!status.unreadable_folders.empty())
    html += ", " + plural(status.unreadable_folders.size(), "folder") + " could not be read";
  html += ":</p>\n<ul>\n";
  for (const std::string& folder : status.unreadable_folders) {
    html += "<li><code>" + escape_html(folder) + "</code>: folder unreadable</li>\n";
  }
  for (std::size_t i = 0; i < status.skipped.size() && i < kSkippedFilesShown; ++i) {
    html += "<li><code>" + escape_html(status.skipped[i].path) +
            "</code>: " + std::string(skip_reason_text(status.skipped[i].reason)) + "</li>\n";
  }
  if (status.skipped.size() > kSkippedFilesShown) {
    html +=
        "<li>and " + std::to_string(status.skipped.size() - kSkippedFilesShown) + " more</li>\n";
  }
  html += "</ul>\n";
  return html;
}

// The page around `about`: what the service serves, then how to search it.
std::string page_html(const std::string& about, std::string_view base_url) {
  const std::string base = escape_html(base_url);
  std::string type_options;
  for (const std::string_view code : kPlatformCodes) {
    type_options += "<option>" + std::string(code) + "</option>";
  }
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Sonvela catalog</title>"
      "<style>body{font-family:sans-serif;max-width:44em;margin:2em auto;padding:0 1em}"
      "code,pre{background:#f3f3f3;padding:.1em .3em}</style></head><body>\n"
      "<h1>Sonvela catalog</h1>\n";
  html += about;
  html +=
      "<h2>Search</h2>\n"
      "<p>Start Sonvela and press Search: it finds songs whose title, singer, album, file name or "
      "folder names contain every word you type (accents, letter case, Traditional or Simplified "
      "characters do not matter; pinyin such as <code>wanfeng</code> or <code>wf</code> finds "
      "晚风), "
      "ten per page. Other programs post the same form to <code>" +
      base +
      "/music/so/</code>:</p>\n"
      "<pre>curl -d "
      "'input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&amp;filter=name&amp;type=qq&amp;page=1' " +
      base +
      "/music/so/</pre>\n"
      "<form method=\"post\" action=\"/music/so/\">"
      "<input name=\"input\" placeholder=\"song or singer\"> "
      "<input type=\"hidden\" name=\"filter\" value=\"name\">"
      "<select name=\"type\">" +
      type_options +
      "</select> "
      "<input type=\"hidden\" name=\"page\" value=\"1\">"
      "<button>Search</button></form>\n"
      "<p>Each result links its file as <code>/media/ID</code> and its cover as "
      "<code>/cover/ID</code>.</p>\n"
      "</body></html>\n";
  return html;
}

}  // namespace

std::string home_page_html(const Library& library, const LibraryStatus& status,
                           std::string_view base_url) {
  return page_html(scan_html(library, status), base_url);
}

std::string bridge_home_page_html(std::string_view base_url) {
  return page_html(
      "<p>The songs, covers and lyrics found here come from a Subsonic server; this "
      "service passes searches on to it and forwards its songs and covers.</p>\n",
      base_url);
}

}  // namespace sonvela::catalog
