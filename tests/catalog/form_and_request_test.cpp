// The search form: decoding of the form text and the checks on each field.

#include "catalog/form_fields.h"
#include "catalog/search_request.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

// The test expects '+' to become a space and escapes to become their raw bytes. The empty segment
// between "&&" is skipped, and a bare name gives an empty value. Only the first '=' splits name
// from value, so "x=1=2" gives the value "1=2".
TEST(FormFields, DecodesPercentEscapesPlusAndBareNames) {
  const FormParse parse = parse_form_fields("input=%E6%8A%96+a%2Fb&&flag&empty=&x=1=2");
  ASSERT_TRUE(parse.ok) << parse.error;
  const std::vector<FormField> expected = {
      {"input", "\xE6\x8A\x96 a/b"}, {"flag", ""}, {"empty", ""}, {"x", "1=2"}};
  EXPECT_EQ(parse.fields, expected);
}

TEST(FormFields, RefusesBrokenPercentEscapes) {
  // The cases cover a lone '%', a single hex digit, a non-hex digit, a bad escape inside a name,
  // and one in a later field. A failed parse keeps none of the fields read before the error.
  for (const char* text : {"input=%", "input=%4", "input=%G1", "in%zzput=1", "a=1&b=%e"}) {
    const FormParse parse = parse_form_fields(text);
    EXPECT_FALSE(parse.ok) << text;
    EXPECT_EQ(parse.error, "invalid percent escape in the form") << text;
    EXPECT_TRUE(parse.fields.empty()) << text;
  }
}

// Decoding leaves UTF-8 checks to the caller, so even %00 comes through. The expected value is
// built with an explicit length of 3, since a C string would stop at the NUL.
TEST(FormFields, KeepsBytesThatAreNotUtf8ForTheCallerToJudge) {
  const FormParse parse = parse_form_fields("input=%FF%00z");
  ASSERT_TRUE(parse.ok);
  EXPECT_EQ(parse.fields.at(0).second, std::string("\xFF\0z", 3));
}

TEST(SearchRequest, ReadsTheClientsForm) {
  // The body the client sends for its default keyword with QQ on page 1.
  const SearchRequestCheck check =
      read_search_request("input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1");
  ASSERT_TRUE(check.request) << check.error;
  EXPECT_EQ(check.request->input, "抖音热歌");
  EXPECT_EQ(check.request->filter, SearchFilter::name);
  EXPECT_EQ(check.request->type, "qq");
  EXPECT_EQ(check.request->page, 1u);
}

// Each code in kPlatformCodes must pass with filter=id, and the unknown field "_" is ignored
// rather than refused.
TEST(SearchRequest, AcceptsEveryPlatformCodeBothFiltersAndExtraFields) {
  for (const std::string_view code : kPlatformCodes) {
    const auto check =
        read_search_request("input=x&filter=id&type=" + std::string(code) + "&page=7&_=123");
    ASSERT_TRUE(check.request) << code << ": " << check.error;
    EXPECT_EQ(check.request->filter, SearchFilter::id);
    EXPECT_EQ(check.request->page, 7u);
  }
}

// Leading zeros are read as decimal. A value beyond 64 bits saturates to UINT64_MAX instead of
// failing.
TEST(SearchRequest, LargePagesAreValidAndSaturate) {
  EXPECT_EQ(read_search_request("input=a&filter=name&type=qq&page=99999999").request->page,
            99999999u);
  EXPECT_EQ(read_search_request("input=a&filter=name&type=qq&page=0099").request->page, 99u);
  EXPECT_EQ(read_search_request("input=a&filter=name&type=qq&page=123456789012345678901234567890")
                .request->page,
            UINT64_MAX);
}

// Only the presence of input is required; its length may be zero.
TEST(SearchRequest, EmptyInputIsAllowed) {
  // Load More after the keyword box was emptied sends an empty input.
  const auto check = read_search_request("input=&filter=name&type=qq&page=2");
  ASSERT_TRUE(check.request) << check.error;
  EXPECT_EQ(check.request->input, "");
}

// Each form must fail with exactly the given reason. The cases show that fields are checked in the
// order input, filter, type, page, and that text without '=' counts as a missing input. The type
// match is case-sensitive, so "QQ" fails. "%201" decodes to a page with a leading space, which is
// refused. The long case is one byte over kMaxInputBytes.
TEST(SearchRequest, RefusesBadFormsWithAReason) {
  const std::string long_input =
      "input=" + std::string(kMaxInputBytes + 1, 'a') + "&filter=name&type=qq&page=1";
  const struct {
    std::string form;
    std::string error;
  } cases[] = {
      {"", "missing field input"},
      {"garbage", "missing field input"},
      {"input=a&type=qq&page=1", "missing field filter"},
      {"input=a&filter=name&page=1", "missing field type"},
      {"input=a&filter=name&type=qq", "missing field page"},
      {"input=a&input=b&filter=name&type=qq&page=1", "field input given more than once"},
      {"input=a&filter=title&type=qq&page=1", "unknown filter; use name or id"},
      {"input=a&filter=name&type=spotify&page=1",
       "unknown type; use qq, netease, kugou, kuwo, xiami, 5singyc or 5singfc"},
      {"input=a&filter=name&type=&page=1",
       "unknown type; use qq, netease, kugou, kuwo, xiami, 5singyc or 5singfc"},
      {"input=a&filter=name&type=QQ&page=1",
       "unknown type; use qq, netease, kugou, kuwo, xiami, 5singyc or 5singfc"},
      {"input=a&filter=name&type=qq&page=0", "page must be a whole number from 1"},
      {"input=a&filter=name&type=qq&page=-1", "page must be a whole number from 1"},
      {"input=a&filter=name&type=qq&page=", "page must be a whole number from 1"},
      {"input=a&filter=name&type=qq&page=1.5", "page must be a whole number from 1"},
      {"input=a&filter=name&type=qq&page=%201", "page must be a whole number from 1"},
      {"input=%C3%28&filter=name&type=qq&page=1", "input is not valid UTF-8"},
      {"input=%ED%A0%80&filter=name&type=qq&page=1", "input is not valid UTF-8"},  // a surrogate
      {"input=%C0%AF&filter=name&type=qq&page=1", "input is not valid UTF-8"},     // overlong "/"
      {long_input, "input is too long"},
      {"input=%zz&filter=name&type=qq&page=1", "invalid percent escape in the form"},
  };
  // substr(0, 80) keeps the failure message for the long-input case short.
  for (const auto& c : cases) {
    const SearchRequestCheck check = read_search_request(c.form);
    EXPECT_FALSE(check.request) << c.form.substr(0, 80);
    EXPECT_EQ(check.error, c.error) << c.form.substr(0, 80);
  }
}

}  // namespace
}  // namespace sonvela::catalog
