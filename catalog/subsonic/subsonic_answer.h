#pragma once
// Subsonic answers built once as a small tree and written as XML or JSON, so
// each endpoint describes its answer once. In XML a node is an element, its
// fields attributes and its text the element's content; in JSON a node is an
// object, its fields members, its text the member "value", and children that
// are items of a list gather into an array named after them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sonvela::catalog::subsonic {

// The protocol version answered and the server's own name in answers.
inline constexpr std::string_view kApiVersion = "1.16.1";
inline constexpr std::string_view kServerType = "sonvela";
inline constexpr std::string_view kServerVersion = "1.0";

class AnswerNode {
 public:
  using Value = std::variant<std::string, std::int64_t, bool>;

  explicit AnswerNode(std::string name) : name_(std::move(name)) {}

  AnswerNode& text(std::string_view key, std::string_view value);
  AnswerNode& number(std::string_view key, std::int64_t value);
  AnswerNode& flag(std::string_view key, bool value);
  // The node's content (an XML element's text; JSON "value").
  AnswerNode& content(std::string_view value);

  // A child that is one item of a list named `name` (a JSON array, even of one).
  AnswerNode& item(std::string name);
  // A child that stands alone (a JSON object).
  AnswerNode& child(std::string name);
  // A list item that is a bare number (JSON 1; XML <name>1</name>).
  void number_item(std::string name, std::int64_t value);
  // This node is only its items: XML writes them in its place, JSON as an
  // array under its name.
  AnswerNode& as_list();

  const std::string& name() const { return name_; }

 private:
  friend struct AnswerWriter;
  std::string name_;
  std::vector<std::pair<std::string, Value>> fields_;
  std::string content_;
  bool has_content_ = false;
  bool list_only_ = false;
  std::optional<std::int64_t> bare_number_;
  bool listed_ = false;  // one item of a list in its parent
  std::vector<AnswerNode> children_;
};

enum class AnswerFormat : unsigned char { xml, json };

// The API's error codes used here.
enum class ErrorCode : int {
  generic = 0,
  missing_parameter = 10,
  wrong_credentials = 40,
  not_found = 70,
};

// A whole answer: "subsonic-response" with status "ok" holding `payload`,
// or nothing more (ping's answer).
std::string write_ok(AnswerFormat format, AnswerNode payload);
std::string write_ok(AnswerFormat format);
std::string write_error(AnswerFormat format, ErrorCode code, std::string_view message);

std::string_view content_type_of(AnswerFormat format);

}  // namespace sonvela::catalog::subsonic
