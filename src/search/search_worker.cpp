#include <string>
#include <vector>

#include "search/result_extraction.h"
#include "search/search_commands.h"
#include "search/search_failure_message.h"
#include "search/search_request.h"
#include "text/decode_escapes.h"
#include "text/regex_object.h"
#include "text/url_encode.h"
#include "web/web_request.h"

namespace sonvela::search {

namespace {

Text checked_platform_code(SearchControls& controls) {
  Text code;
  for (const auto& entry : kPlatformTable)
    if (controls.is_platform_checked(entry.platform)) code = entry.code;
  return code;
}

struct SearchAnswer {
  Bytes body;
  web::TransportError error = web::TransportError::none;
};

SearchAnswer post_search(const SearchSettings& settings, const Text& body) {
  web::WebRequestParams params;
  params.url = search_endpoint_url(settings.host);
  params.method = web::kMethodPost;
  params.body_text = body;
  Text headers = search_header_template(settings.host);  // in/out: the worker's own copy
  params.headers = &headers;
  SearchAnswer answer;
  params.transport_error = &answer.error;
  // A timeout of their own (tests, benchmarks) goes on an object of the
  // worker's, since the call's own timeout counts whole seconds.
  std::unique_ptr<web::CurlRequestObject> object;
  if (settings.timeout) {
    object = web::CurlRequestObject::create();
    const int ms = static_cast<int>(settings.timeout->count());
    if (object) object->SetTimeouts(ms, ms, ms, ms);
    params.request_object = object.get();
    params.timeout_seconds = -1;
  }
  answer.body = web::web_request(params);
  return answer;
}

// No answer to show: the window goes back to the page it showed, with its
// rows and its Load More, and the person is told why.
void report_failure(SearchControls& controls, const SearchSettings& settings,
                    const ShownPage& shown, web::TransportError error) {
  page_number = shown.page_number;
  controls.set_load_enabled(shown.load_enabled);
  controls.set_keyword_enabled(true);
  controls.set_search_enabled(true);
  controls.restore_focus();
  controls.message_box(search_failure_message(settings.host, error), kSearchFailureStyle);
}

}  // namespace

void search_worker(SearchControls& controls, const SearchSettings& settings, ShownPage shown) {
  text::RegexObject regex;

  controls.set_keyword_enabled(false);
  controls.set_search_enabled(false);
  const Text code = checked_platform_code(controls);
  const Text keyword = text::url_encode(controls.keyword_text(), true, true);
  const Text body = search_form_body(keyword, code, page_number.load());
  SearchAnswer answer = post_search(settings, body);
  if (answer.error != web::TransportError::none) {
    Bytes().swap(answer.body);  // a body cut at the cap is not read
    report_failure(controls, settings, shown, answer.error);
    return;
  }
  const Text response = response_text(answer.body);
  Bytes().swap(answer.body);

  regex.create(kResultPattern, substitute_no_lyrics(response));
  if (page_number.load() == 1) controls.delete_all_rows();
  const int n = regex.match_count();
  // The rows go to the list a page at a time: a full page in one visit to
  // the window, while a response with very many results still lets the
  // window run between pages.
  std::vector<ResultFields> rows;
  for (int i = 1; i <= n; ++i) {
    ResultFields& fields = rows.emplace_back();
    for (int k = 1; k <= 5; ++k)
      fields[static_cast<std::size_t>(k - 1)] = text::decode_escapes(regex.sub_match_text(i, k));
    if (rows.size() == static_cast<std::size_t>(kFullPageSize) || i == n) {
      controls.append_result_rows(rows);
      rows.clear();
    }
  }
  controls.set_load_enabled(regex.match_count() == kFullPageSize);
  controls.set_keyword_enabled(true);
  controls.set_search_enabled(true);
  controls.restore_focus();
}

}  // namespace sonvela::search
