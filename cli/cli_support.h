#pragma once
// Output and input helpers shared by the kvx commands.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kvx::cli {

// The --dry-run option of the runs: its help, and the note on standard error after such a run.
inline constexpr const char* kDryRunHelp =
    "Пробный запуск: тот же отчёт, что у настоящего, но ничего не записывается";
inline constexpr const char* kDryRunNote = "Пробный запуск: ничего не записано.";

// A CP1251 text for the terminal (UTF-8).
std::string Out(std::string_view cp1251);
// Prints JSON (UTF-8) with a final newline.
void PrintJson(const nlohmann::json& value);
// Reads one JSON value from standard input; throws with a Russian message when it is no JSON.
nlohmann::json ReadJsonFromStdin();

}  // namespace kvx::cli
