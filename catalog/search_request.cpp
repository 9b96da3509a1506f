/*
 * Parses the posted form and checks it field by field, returning the first refusal found. Only the
 * four known fields are kept, each at most once. Then the checks run in order: input length,
 * UTF-8, filter, type and page.
 */
#include "catalog/search_request.h"

#include "catalog/decimal_number.h"

#include "catalog/form_fields.h"
#include "catalog/utf8_check.h"

#include <algorithm>
#include <limits>

namespace sonvela::catalog {
namespace {

constexpr std::array<std::string_view, 4> kFieldNames = {"input", "filter", "type", "page"};

SearchRequestCheck refuse(std::string error) {
  SearchRequestCheck check;
  check.error = std::move(error);
  return check;
}

}  // namespace

SearchRequestCheck read_search_request(std::string_view form_text) {
  FormParse form = parse_form_fields(form_text);
  if (!form.ok) return refuse(form.error);

  // These are pointers into form.fields, which stays alive until this function returns.
  std::array<const std::string*, kFieldNames.size()> values{};
  for (const auto& [name, value] : form.fields) {
    const auto known = std::find(kFieldNames.begin(), kFieldNames.end(), name);
    if (known == kFieldNames.end()) continue;  // extra fields (cache busters and the like)
    const auto slot = static_cast<size_t>(known - kFieldNames.begin());
    // A repeated known field is refused rather than resolved by taking the first or the last.
    if (values[slot] != nullptr) return refuse("field " + name + " given more than once");
    values[slot] = &value;
  }
  for (size_t i = 0; i < kFieldNames.size(); ++i) {
    // Names are checked in kFieldNames order, so only the first missing field is reported.
    if (values[i] == nullptr) return refuse("missing field " + std::string(kFieldNames[i]));
  }
  const std::string& input = *values[0];
  const std::string& filter = *values[1];
  const std::string& type = *values[2];
  const std::string& page_text = *values[3];

  // The length is checked first, so oversized input is never scanned for UTF-8.
  if (input.size() > kMaxInputBytes) return refuse("input is too long");
  if (!is_valid_utf8(input)) return refuse("input is not valid UTF-8");

  SearchRequest request;
  request.input = input;
  if (filter == "name") {
    request.filter = SearchFilter::name;
  } else if (filter == "id") {
    request.filter = SearchFilter::id;
  } else {
    return refuse("unknown filter; use name or id");
  }
  if (std::find(kPlatformCodes.begin(), kPlatformCodes.end(), type) == kPlatformCodes.end()) {
    return refuse("unknown type; use qq, netease, kugou, kuwo, xiami, 5singyc or 5singfc");
  }
  request.type = type;
  const auto page = read_saturating_decimal(page_text);
  // No value or a zero is refused. Huge numbers saturate instead of failing, so
  // "99999999999999999999" becomes the largest uint64.
  if (!page || *page == 0) return refuse("page must be a whole number from 1");
  request.page = *page;

  SearchRequestCheck check;
  check.request = std::move(request);
  return check;
}

}  // namespace sonvela::catalog
