#pragma once
// Upper-casing of CP1251 text through the system's two fixed letter tables; paths and search
// texts are matched with it, never with the platform's own upper-casing.

#include <string>
#include <string_view>

namespace kvx {

// 64 characters each, in CP1251; position i of one pairs with position i of the other.
extern const char kLowerLetters[65];
extern const char kUpperLetters[65];

std::string UpperText(std::string_view text);
char UpperChar(char c);

}  // namespace kvx
