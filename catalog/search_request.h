#pragma once
// The search form the client posts: input, filter, type and page, checked
// field by field so every refusal can say what was wrong.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonvela::catalog {

enum class SearchFilter { name, id };

struct SearchRequest {
  std::string input;  // well-formed UTF-8
  SearchFilter filter = SearchFilter::name;
  std::string type;        // one of kPlatformCodes
  std::uint64_t page = 1;  // 1 or more; very large values saturate
};

struct SearchRequestCheck {
  std::optional<SearchRequest> request;
  std::string error;  // set when request is empty
};

// The platform codes the client can send as type. The catalog has one
// library, so every code answers from all of it.
inline constexpr std::array<std::string_view, 7> kPlatformCodes = {
    "qq", "netease", "kugou", "kuwo", "xiami", "5singyc", "5singfc"};

// Longest input accepted, in bytes of UTF-8; longer ones are refused rather
// than matched against every song.
inline constexpr std::size_t kMaxInputBytes = 1024;

SearchRequestCheck read_search_request(std::string_view form_text);

}  // namespace sonvela::catalog
