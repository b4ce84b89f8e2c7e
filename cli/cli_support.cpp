/*
 * Converts CP1251 texts to UTF-8 for output, prints JSON indented by two spaces, and reads the
 * whole of standard input as one JSON value.
 */
#include "cli_support.h"

#include <iostream>
#include <iterator>
#include <stdexcept>

#include "common/cp1251.h"

namespace kvx::cli {

std::string Out(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

void PrintJson(const nlohmann::json& value) {
  // The replace handler swaps bytes that are not valid UTF-8 for a replacement character instead
  // of throwing.
  std::cout << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

nlohmann::json ReadJsonFromStdin() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(std::string("Неверный JSON на стандартном вводе: ") + e.what());
  }
}

}  // namespace kvx::cli
