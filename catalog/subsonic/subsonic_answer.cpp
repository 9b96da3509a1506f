/*
 * Builds Subsonic answers as AnswerNode trees and writes them out as XML or JSON. The builder
 * methods append fields, content and children to a node, and every string is cleaned as it is
 * stored. AnswerWriter then walks the finished tree, either into XML text with escaped attributes
 * and content, or into an ordered nlohmann JSON value. write puts either result under the root's
 * name. write_ok and write_error place the payload, or an error node, under a "subsonic-response"
 * root that carries the status and server fields.
 */
#include "catalog/subsonic/subsonic_answer.h"

#include "catalog/utf8_check.h"

#include <nlohmann/json.hpp>

namespace sonvela::catalog::subsonic {
namespace {

constexpr std::string_view kXmlNamespace = "http://subsonic.org/restapi";
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// Well-formed UTF-8 without the control characters XML 1.0 cannot carry.
std::string clean_text(std::string_view text) {
  // The text is first made valid UTF-8. Then each byte below 0x20 other than tab, newline and
  // carriage return becomes kReplacementCharacter. The bytes of multi-byte UTF-8 sequences are all
  // 0x80 or above, so they pass through unchanged.
  std::string valid = to_valid_utf8(text);
  std::string clean;
  clean.reserve(valid.size());
  for (const char ch : valid) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      clean += kReplacementCharacter;
    } else {
      clean += ch;
    }
  }
  return clean;
}

// Escapes the five XML special characters. Newline, carriage return and tab become character
// references so attribute values keep them; XML attribute normalisation would otherwise read them
// back as spaces.
void append_escaped_xml(std::string& out, std::string_view text) {
  for (const char ch : clean_text(text)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out += ch;
    }
  }
}

}  // namespace

AnswerNode& AnswerNode::text(std::string_view key, std::string_view value) {
  // Strings are cleaned when stored, so both writers see the same text; numbers and flags need no
  // cleaning. A repeated key is kept twice here, and in JSON the later value overwrites the
  // earlier.
  fields_.emplace_back(std::string(key), Value(clean_text(value)));
  return *this;
}

AnswerNode& AnswerNode::number(std::string_view key, std::int64_t value) {
  fields_.emplace_back(std::string(key), Value(value));
  return *this;
}

AnswerNode& AnswerNode::flag(std::string_view key, bool value) {
  fields_.emplace_back(std::string(key), Value(value));
  return *this;
}

AnswerNode& AnswerNode::content(std::string_view value) {
  content_ = clean_text(value);
  has_content_ = true;
  return *this;
}

// listed_ tells the JSON writer to gather same-named siblings into one array. The returned
// reference points into children_, so adding another child to this node can reallocate the vector
// and leave the reference dangling.
AnswerNode& AnswerNode::item(std::string name) {
  AnswerNode& added = children_.emplace_back(std::move(name));
  added.listed_ = true;
  return added;
}

AnswerNode& AnswerNode::child(std::string name) { return children_.emplace_back(std::move(name)); }

// With bare_number_ set, both writers ignore the node's fields, content and children.
void AnswerNode::number_item(std::string name, std::int64_t value) {
  item(std::move(name)).bare_number_ = value;
}

AnswerNode& AnswerNode::as_list() {
  list_only_ = true;
  return *this;
}

struct AnswerWriter {
  // list_only_ is checked first, so a list-only node writes no element of its own, only its
  // children in its place.
  static void xml(std::string& out, const AnswerNode& node) {
    if (node.list_only_) {
      for (const AnswerNode& child : node.children_) xml(out, child);
      return;
    }
    if (node.bare_number_) {
      out += '<' + node.name_ + '>' + std::to_string(*node.bare_number_) + "</" + node.name_ + '>';
      return;
    }
    out += '<';
    out += node.name_;
    for (const auto& [key, value] : node.fields_) {
      out += ' ';
      out += key;
      out += "=\"";
      if (const auto* text = std::get_if<std::string>(&value)) {
        append_escaped_xml(out, *text);
      } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*number);
      } else {
        out += std::get<bool>(value) ? "true" : "false";
      }
      out += '"';
    }
    // A node with neither children nor content becomes a self-closing element; content set to ""
    // still gets an open and close tag.
    if (node.children_.empty() && !node.has_content_) {
      out += "/>";
      return;
    }
    out += '>';
    // Content comes before the children; content_ is empty when it was never set.
    append_escaped_xml(out, node.content_);
    for (const AnswerNode& child : node.children_) xml(out, child);
    out += "</";
    out += node.name_;
    out += '>';
  }

  static nlohmann::ordered_json json(const AnswerNode& node) {
    // A bare number becomes a plain JSON number, and a list-only node becomes an array of its
    // children, with its own fields dropped.
    if (node.bare_number_) return *node.bare_number_;
    if (node.list_only_) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const AnswerNode& child : node.children_) list.push_back(json(child));
      return list;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& field : node.fields_) {
      // std::visit stores each field as its own JSON type (string, integer or boolean);
      // ordered_json keeps the fields in insertion order.
      std::visit([&object, &field](const auto& v) { object[field.first] = v; }, field.second);
    }
    if (node.has_content_) object["value"] = node.content_;
    for (const AnswerNode& child : node.children_) {
      // Every listed child with the same name goes into one array, even when there is just one:
      // two item("song") calls give "song": [{...}, {...}].
      if (child.listed_) {
        auto& list = object[child.name_];
        if (!list.is_array()) list = nlohmann::ordered_json::array();
        list.push_back(json(child));
      } else {
        // A standalone child replaces any earlier member of the same name.
        object[child.name_] = json(child);
      }
    }
    return object;
  }
};

namespace {

AnswerNode response_root(std::string_view status) {
  AnswerNode root("subsonic-response");
  root.text("status", status)
      .text("version", kApiVersion)
      .text("type", kServerType)
      .text("serverVersion", kServerVersion)
      .flag("openSubsonic", true);
  return root;
}

// The JSON is compact and not ASCII-escaped. The replace error handler writes invalid UTF-8 as a
// replacement character instead of throwing.
std::string write(AnswerFormat format, const AnswerNode& root) {
  if (format == AnswerFormat::json) {
    nlohmann::ordered_json whole;
    whole[root.name()] = AnswerWriter::json(root);
    return whole.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The namespace goes on the root element only, as an attribute of the writer's own.
  std::string body;
  AnswerWriter::xml(body, root);
  const std::string opening = "<" + root.name();
  // The body begins with "<" plus the root's name, so the namespace attribute is spliced in right
  // after that prefix, ahead of the root's own attributes.
  out += opening + " xmlns=\"" + std::string(kXmlNamespace) + "\"" + body.substr(opening.size());
  return out;
}

}  // namespace

std::string write_ok(AnswerFormat format, AnswerNode payload) {
  AnswerNode root = response_root("ok");
  // The empty child made under the root is overwritten wholesale by the payload, so the payload's
  // name, fields and children sit directly under "subsonic-response".
  root.child(payload.name()) = std::move(payload);
  return write(format, root);
}

std::string write_ok(AnswerFormat format) { return write(format, response_root("ok")); }

std::string write_error(AnswerFormat format, ErrorCode code, std::string_view message) {
  AnswerNode root = response_root("failed");
  // The error code is written as its numeric value, for example 70 for not_found.
  root.child("error").number("code", static_cast<int>(code)).text("message", message);
  return write(format, root);
}

std::string_view content_type_of(AnswerFormat format) {
  return format == AnswerFormat::json ? "application/json; charset=utf-8"
                                      : "text/xml; charset=utf-8";
}

}  // namespace sonvela::catalog::subsonic
