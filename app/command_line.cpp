/*
 * Scans the arguments for a version or help request and prints the matching text with exit status
 * 0; with neither, nothing is printed and the window opens.
 */
#include "command_line.h"

#include <string>

#include "common/version.h"

namespace kvx::app {

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out) {
  // The first argument that matches decides; all other arguments are ignored here.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      out << "kvexchange " << ProgramVersion() << '\n';
      return 0;
    }
    if (arg == "-h" || arg == "--help") {
      out << kWindowSummary << "\n\nЗапуск: kvexchange [ПАРАМЕТРЫ]\n\n"
          << kWindowDescription << "\n\nПараметры:\n";
      for (const WindowOption& o : kWindowOptions) {
        std::string left = std::string(o.names);
        if (!o.value.empty()) left += " " + std::string(o.value);
        // Pads the left column to 20 characters; a longer one still gets one space. For example,
        // the 9-character "--version" gets 11 spaces.
        out << "  " << left << std::string(left.size() < 20 ? 20 - left.size() : 1, ' ')
            << o.description << '\n';
      }
      out << '\n' << kWindowSettingsText << '\n';
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace kvx::app
