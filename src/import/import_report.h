#pragma once
// What an import run did, song by song, for the front ends to show.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_copy.h"
#include "run/preflight.h"
#include "run/run_end.h"

namespace kvx {

enum class SongAction { Added, Rewritten, Left, Skipped };

// Why a song was skipped before its file step.
enum class ReadFailure {
  None,
  NoPath,   // the ESR file has no path for the song
  NoTitle,  // the ESR file has no title for the song
  NoTag,    // the MP3 file cannot be read or has no tag of a version read
  // The MP3 file's tag lacks:
  TagNoTitle,     // a title
  TagNoArtist,    // an artist
  TagNoPath,      // a path
  TagNoMix,       // a mix string (a "TMIX" frame or a comment)
  TagUnreadable,  // one of these, whose frame is there but cannot be decoded
};

struct SongReport {
  std::int32_t number = 0;     // the song's number in the ESR file (ESR import)
  std::filesystem::path file;  // the MP3 file read (MP3 import)
  std::string path;            // CP1251 song path, as far as it was read
  std::string title;           // CP1251
  SongAction action = SongAction::Skipped;
  ReadFailure readFailure = ReadFailure::None;
  CopyResult fileStep;  // meaningful when readFailure is None
};

struct ImportReport {
  RunEnd status = RunEnd::NotRun;  // NotRun, Refused, Stopped or Done
  std::int64_t imported = 0;
  std::int64_t count = 0;  // the ESR file's "Count", or the number of MP3 files given
  std::string message;     // UTF-8, the message shown
  std::vector<SongReport> songs;
  Preflight preflight;  // what the checks before the run found
  std::string run;      // the id of the run's journal; empty when it kept none
};

// "Импорт <imported> файлов из <count> выполнен!"
std::string ImportDoneMessage(std::int64_t imported, std::int64_t count);
inline constexpr const char* kDamagedEsrMessage = "Файл поврежден или пуст";

// Short Russian descriptions (UTF-8) and stable keys for scripts.
const char* SongActionText(SongAction action);
const char* SongActionKey(SongAction action);
// Why the song was skipped, or what the file step did, with the system's cause of a failed copy;
// "" when there is nothing to say.
std::string SongDetailText(const SongReport& song);
const char* SongDetailKey(const SongReport& song);

}  // namespace kvx
