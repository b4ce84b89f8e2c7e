/*
 * Writes one JSON object to a stream piece by piece. open runs once, on the first Item or Close,
 * and writes the brace, the lead members and the array's key, so an object with no items still
 * gets its array. The flags record whether any member or item is out yet, to place commas, and
 * closed_ makes every later call do nothing.
 */
#include "json_stream.h"

#include <ostream>
#include <utility>

namespace kvx::cli {
namespace {

// A value for a member's place: nested values indented below their member.
std::string Dump(const nlohmann::json& value, int indent) {
  // Indent -1 gives one compact line; invalid UTF-8 is replaced rather than thrown on.
  std::string text = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  if (indent < 0) return text;
  std::string indented;
  for (char c : text) {
    indented += c;
    // Each line after the first moves two spaces right, under its member: {"a":1} at indent 2
    // gives "a": 1 on four spaces and the closing brace on two.
    if (c == '\n') indented += "  ";
  }
  return indented;
}

}  // namespace

JsonObjectStream::JsonObjectStream(std::ostream& out, std::string arrayKey, nlohmann::json lead)
    : out_(out), arrayKey_(std::move(arrayKey)), lead_(std::move(lead)) {}

void JsonObjectStream::member(const std::string& key, const nlohmann::json& value) {
  out_ << (anyMember_ ? ",\n  " : "\n  ") << Dump(key, -1) << ": " << Dump(value, 2);
  anyMember_ = true;
}

void JsonObjectStream::open() {
  if (opened_) return;
  opened_ = true;
  out_ << "{";
  // lead_ is an nlohmann::json, whose object keys iterate sorted, so lead members come out in key
  // order rather than the order they were given in.
  for (const auto& [key, value] : lead_.items()) member(key, value);
  out_ << (anyMember_ ? ",\n  " : "\n  ") << Dump(arrayKey_, -1) << ": [";
  anyMember_ = true;
}

void JsonObjectStream::Item(const nlohmann::json& item) {
  if (closed_) return;
  open();
  out_ << (anyItem_ ? ",\n    " : "\n    ") << Dump(item, -1);
  anyItem_ = true;
}

void JsonObjectStream::Close(const nlohmann::json& fields) {
  if (closed_) return;
  open();
  closed_ = true;
  // With no items the array closes straight after its bracket, as [].
  out_ << (anyItem_ ? "\n  ]" : "]");
  for (const auto& [key, value] : fields.items()) member(key, value);
  out_ << "\n}\n";
  out_.flush();
}

}  // namespace kvx::cli
