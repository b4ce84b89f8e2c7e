// kvx dupes: the songs of one base that are the same file, the same recording, or share title
// and artist in different recordings.

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "base/date_root_text.h"
#include "cli_front_end.h"
#include "cli_support.h"
#include "commands.h"
#include "dupes/acoustic_print.h"
#include "dupes/base_dupes.h"
#include "kvx_app.h"
#include "run_options.h"

namespace kvx::cli {
namespace {

// The options of kvx dupes: the base folder, a music folder that MusicFolderOf resolves against
// the base, and the JSON switch.
struct DupesArgs {
  std::string base;
  std::string music;
  bool json = false;
};

// "4,2 МБ".
std::string SizeText(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f МБ", static_cast<double>(bytes) / (1024 * 1024));
  std::string s = text;
  // %.1f writes a dot, which is swapped for a comma. For example, 4404019 bytes / 1048576 = 4.2,
  // which gives "4,2 МБ".
  if (auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  return s;
}

// "3:05"; "1:02:03" past an hour.
std::string DurationText(double seconds) {
  // The duration is rounded to whole seconds first: 185.4 s becomes 185, giving "3:05", and 3723 s
  // gives "1:02:03", with the minutes taken modulo 60 past an hour.
  const auto whole = static_cast<long>(std::lround(seconds));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// Converts bits per second to rounded kbit/s: 191500 gives 191.5, and lround makes that 192.
int KbitPerSecond(int bitRate) { return static_cast<int>(std::lround(bitRate / 1000.0)); }

// The song of a group that has the same audio as `row` and comes before it; none when none.
const BaseSongRow* SameFileBefore(const BaseDupes& d, const DupeGroup& g, std::size_t row) {
  // Walks the group's songs in their stored order and stops at row itself, returning the first
  // earlier song with equal non-empty audio. The first of several same-file songs therefore gets
  // none, and only later ones point back to it.
  const SongSound* mine = d.sounds.songs[row].sound;
  for (std::size_t other : g.songs) {
    if (other == row) return nullptr;
    if (!mine->audio.Empty() && d.sounds.songs[other].sound->audio == mine->audio)
      return &d.rows[other];
  }
  return nullptr;
}

nlohmann::json SongJson(const BaseDupes& d, std::size_t row) {
  const BaseSongRow& r = d.rows[row];
  const SongSoundSlot& slot = d.sounds.songs[row];
  nlohmann::json song = {{"Path", Out(r.path)},     {"Title", Out(r.title)},
                         {"Artist", Out(r.artist)}, {"DateAdd", r.dateAdd},
                         {"Time", r.time},          {"size", slot.stamp.size}};
  // Bit rate and duration are added only when the song has a sound. The duration is rounded to
  // milliseconds, so 185.43217 becomes 185.432.
  if (slot.sound) {
    song["bitRate"] = KbitPerSecond(slot.sound->bitRate);
    song["duration"] = std::round(slot.sound->duration * 1000) / 1000;
  }
  return song;
}

void PrintJsonReport(const BaseDupes& d) {
  nlohmann::json groups = nlohmann::json::array();
  for (const DupeGroup& g : d.report.groups) {
    nlohmann::json songs = nlohmann::json::array();
    for (std::size_t row : g.songs) {
      nlohmann::json song = SongJson(d, row);
      // Only SameRecording groups mark which earlier song has the very same audio data.
      if (g.kind == DupeGroupKind::SameRecording)
        if (const BaseSongRow* same = SameFileBefore(d, g, row))
          song["sameFileAs"] = Out(same->path);
      songs.push_back(std::move(song));
    }
    groups.push_back({{"kind", DupeGroupKindKey(g.kind)},
                      {"kindText", DupeGroupKindText(g.kind)},
                      {"songs", std::move(songs)}});
  }
  nlohmann::json unchecked = nlohmann::json::array();
  for (std::size_t row : d.report.unchecked) {
    // Each unchecked song is reported with the sound state that kept it out of the comparison,
    // given both as a key and as a text.
    const SoundState state = d.sounds.songs[row].state;
    unchecked.push_back({{"Path", Out(d.rows[row].path)},
                         {"reason", SoundStateKey(state)},
                         {"reasonText", SoundStateText(state)}});
  }
  // completed is false when the sound reading was stopped. songs counts every base row, not only
  // the grouped ones.
  PrintJson({{"groups", std::move(groups)},
             {"unchecked", std::move(unchecked)},
             {"songs", d.rows.size()},
             {"fromCache", d.sounds.fromCache},
             {"read", d.sounds.read},
             {"completed", !d.sounds.stopped},
             {"cacheWritten", d.sounds.cacheWritten},
             {"acousticPrints", d.acousticPrints}});
}

void PrintSongLine(const BaseDupes& d, const DupeGroup& g, std::size_t row) {
  const BaseSongRow& r = d.rows[row];
  const SongSoundSlot& slot = d.sounds.songs[row];
  std::cout << "  " << Out(r.path) << "  " << SizeText(slot.stamp.size);
  // The size is always printed. Bit rate and duration appear only when a sound exists and the
  // value is above zero, so unknown values are left out rather than shown as 0.
  if (slot.sound && slot.sound->bitRate > 0)
    std::cout << "  " << KbitPerSecond(slot.sound->bitRate) << " кбит/с";
  if (slot.sound && slot.sound->duration > 0)
    std::cout << "  " << DurationText(slot.sound->duration);
  std::cout << "  добавлена " << DateRootText(r.dateAdd);
  if (g.kind == DupeGroupKind::SameRecording)
    if (const BaseSongRow* same = SameFileBefore(d, g, row))
      std::cout << "  (тот же файл, что " << Out(same->path) << ')';
  std::cout << '\n';
}

void PrintTextReport(const BaseDupes& d) {
  std::size_t number = 0;
  for (const DupeGroup& g : d.report.groups) {
    std::cout << "Группа " << ++number << ": " << DupeGroupKindText(g.kind);
    // A title-and-artist group shows the artist and title once in its header, taken from its first
    // song.
    if (g.kind == DupeGroupKind::SameTitleAndArtist)
      std::cout << " («" << Out(d.rows[g.songs.front()].artist) << " — "
                << Out(d.rows[g.songs.front()].title) << "»)";
    std::cout << '\n';
    for (std::size_t row : g.songs) PrintSongLine(d, g, row);
  }
  if (!d.report.unchecked.empty()) {
    std::cout << "Не проверены: " << d.report.unchecked.size() << '\n';
    for (std::size_t row : d.report.unchecked)
      std::cout << "  " << Out(d.rows[row].path) << " — "
                << SoundStateText(d.sounds.songs[row].state) << '\n';
  }
  std::cout << "Песен: " << d.rows.size() << ", групп одинаковых: " << d.report.groups.size()
            << '\n';
}

void RunDupes(const DupesArgs& args) {
  const fs::path base(args.base);
  const fs::path music = MusicFolderOf(args.base, args.music);
  CliAnswers answers;
  // --json turns infoToStdout off, leaving standard output to PrintJsonReport alone.
  answers.infoToStdout = !args.json;
  CliFrontEnd ui(answers);
  const BaseDupes d = FindBaseDupes(base, music, ui);
  if (args.json)
    PrintJsonReport(d);
  else
    PrintTextReport(d);
  // Flushing here sends the report out ahead of the notes written to stderr below.
  std::cout.flush();
  if (!d.acousticPrints) std::cerr << kNoAcousticPrintsText << '\n';
  std::cerr << "Звучание песен: прочитано " << d.sounds.read << ", из кэша " << d.sounds.fromCache
            << '\n';
  // When the cache was not written, the note names the cache folder under the base and warns that
  // the next check reads the files again.
  if (!d.sounds.cacheWritten)
    std::cerr << "Кэш звучания не записан (" << (base / kSoundCacheFolder).string()
              << "): при следующей проверке файлы будут прочитаны заново.\n";
}

}  // namespace

void RegisterDupesCommands(CLI::App& app) {
  auto args = std::make_shared<DupesArgs>();
  CLI::App* cmd = app.add_subcommand(
      "dupes",
      "Одинаковые песни базы: один и тот же файл (те же звуковые данные при других тегах), одна "
      "и та же запись (совпадает звучание при другой кодировке или битрейте) и песни с тем же "
      "названием и исполнителем в разных записях. Звучание песен запоминается в папке "
      "kvexchange-cache базы; прерванная проверка продолжается с того же места");
  cmd->add_option("--base", args->base, "Папка песенной базы (с BaseSong.db)")->required();
  AddMusicOption(cmd, args->music);
  cmd->add_flag("--json", args->json,
                "Вывести группы как объект JSON (битрейт в кбит/с, длительность в секундах)");
  SetExample(cmd, "kvx dupes --base ~/Kavolta");
  cmd->callback([args] { RunDupes(*args); });
}

}  // namespace kvx::cli
