#pragma once
// One JSON object written as it is made: its leading members, one array member whose items are
// written one a line as they come, then its closing members. A report of millions of items is
// thus never held whole, and an error part-way still closes the object.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace kvx::cli {

class JsonObjectStream {
 public:
  // `lead`: an object whose members come before the array; nothing is written until the first
  // item or Close.
  JsonObjectStream(std::ostream& out, std::string arrayKey,
                   nlohmann::json lead = nlohmann::json::object());

  void Item(const nlohmann::json& item);
  // Ends the array and writes the members of the object `fields`; the first call closes the
  // object, later ones do nothing.
  void Close(const nlohmann::json& fields);

 private:
  void open();
  void member(const std::string& key, const nlohmann::json& value);

  std::ostream& out_;
  std::string arrayKey_;
  nlohmann::json lead_;
  bool opened_ = false;
  bool anyMember_ = false;
  bool anyItem_ = false;
  bool closed_ = false;
};

}  // namespace kvx::cli
