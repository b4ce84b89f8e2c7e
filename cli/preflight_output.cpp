/*
 * Reports the three lists of songs a run will skip, as text or JSON. GroupsOf pairs each list of a
 * Preflight with its label in a fixed order, so the count line and the song lines agree; its
 * pointers point into `check` and live only as long as it does.
 */
#include "preflight_output.h"

#include <ostream>
#include <vector>

#include "cli_support.h"

namespace kvx::cli {
namespace {

struct Group {
  const char* text;
  const std::vector<PreflightSong>* songs;
};

std::vector<Group> GroupsOf(const Preflight& check) {
  return {{"нет исходного файла", &check.missing},
          {"имя копии уже занято", &check.clashes},
          {"недопустимый путь", &check.unsafe}};
}

nlohmann::json SongsJson(const std::vector<PreflightSong>& songs) {
  nlohmann::json out = nlohmann::json::array();
  for (const PreflightSong& s : songs)
    out.push_back({{"path", Out(s.path)}, {"file", s.file.empty() ? "" : s.file.string()}});
  return out;
}

}  // namespace

void PrintPreflight(const Preflight& check, std::ostream& out) {
  if (check.NothingToList()) return;
  out << "Проверка перед запуском, будут пропущены:";
  // The first label follows the colon after a space, later ones a comma, e.g. "нет исходного файла
  // — 2, недопустимый путь — 1"; empty groups are left out.
  const char* separator = " ";
  for (const Group& g : GroupsOf(check)) {
    if (g.songs->empty()) continue;
    out << separator << g.text << " — " << g.songs->size();
    separator = ", ";
  }
  out << '\n';
  for (const Group& g : GroupsOf(check))
    for (const PreflightSong& s : *g.songs) {
      // A song is named by its path when it has one, else by its file; with both, the file follows
      // in parentheses.
      out << "  " << g.text << ": " << (s.path.empty() ? s.file.string() : Out(s.path));
      if (!s.path.empty() && !s.file.empty()) out << " (" << s.file.string() << ')';
      out << '\n';
    }
}

nlohmann::json PreflightJson(const Preflight& check) {
  // No free space: it changes under any run, and a dry run's output is to match the real one's.
  return {{"bytesToCopy", check.bytesToCopy},
          {"missing", SongsJson(check.missing)},
          {"clashes", SongsJson(check.clashes)},
          {"unsafe", SongsJson(check.unsafe)}};
}

}  // namespace kvx::cli
