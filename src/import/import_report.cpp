/*
 * Turns an import's results into text: the closing message, and for each song a Russian
 * description and a stable key for scripts. Both detail functions look first at why a song was not
 * read, and describe the file step only for a song that was read. A move is named only when the
 * moved file's source was actually deleted.
 */
#include "import/import_report.h"

#include "common/enum_names.h"

namespace kvx {

// For example, 12 songs imported out of 15 give "Импорт 12 файлов из 15 выполнен!"; the word for
// files stays the same whatever the number.
std::string ImportDoneMessage(std::int64_t imported, std::int64_t count) {
  return "Импорт " + std::to_string(imported) + " файлов из " + std::to_string(count) +
         " выполнен!";
}

// Each row pairs one SongAction with the stable key scripts see and the Russian text shown.
constexpr EnumName<SongAction> kSongActions[] = {
    {SongAction::Added, "added", "добавлена"},
    {SongAction::Rewritten, "rewritten", "обновлена"},
    {SongAction::Left, "left", "оставлена без изменений"},
    {SongAction::Skipped, "skipped", "пропущена"},
};
static_assert(ListedInOrder(kSongActions));

const char* SongActionText(SongAction action) { return EnumText(kSongActions, action); }

const char* SongActionKey(SongAction action) { return EnumKey(kSongActions, action); }

std::string SongDetailText(const SongReport& song) {
  // A read failure wins: such a song never reached the file step, so its fileStep still holds the
  // default NotCopied, which would otherwise be described.
  switch (song.readFailure) {
    case ReadFailure::NoPath:
      return "нет пути к файлу";
    case ReadFailure::NoTitle:
      return "нет названия";
    case ReadFailure::NoTag:
      return "нет тега с данными песни";
    case ReadFailure::TagNoTitle:
      return "в теге нет названия";
    case ReadFailure::TagNoArtist:
      return "в теге нет исполнителя";
    case ReadFailure::TagNoPath:
      return "в теге нет пути к файлу";
    case ReadFailure::TagNoMix:
      return "в теге нет строки микса";
    case ReadFailure::TagUnreadable:
      return "текст в теге не читается";
    case ReadFailure::None:
      break;
  }
  // A copied or replaced file counts as moved only once its source is gone; a move whose source
  // could not be deleted is shown as a copy.
  bool moved = song.fileStep.sourceRemoved;
  switch (song.fileStep.step) {
    case CopyOutcome::NotCopied:
      return "файл не копировался";
    case CopyOutcome::SameFile:
      return "файл уже на своем месте";
    case CopyOutcome::KeptPresent:
      return "файл уже есть, оставлен";
    case CopyOutcome::Copied:
      return moved ? "файл перенесен" : "файл скопирован";
    case CopyOutcome::Replaced:
      return moved ? "файл заменен и перенесен" : "файл заменен";
    case CopyOutcome::UnsafePath:
      return "недопустимый путь";
    case CopyOutcome::UnknownSourceForm:
      return "неизвестное расположение файлов";
    case CopyOutcome::SourceMissing:
      return "нет исходного файла";
    case CopyOutcome::FolderNotMade:
      return "не удалось создать папку";
    case CopyOutcome::CopyFailed:
      // Only a failed copy carries the system's cause, taken from fileStep.failure.
      return WithCause("не удалось скопировать файл", song.fileStep.failure);
  }
  // Reached only for a value outside the enum.
  return "";
}

// Follows SongDetailText case for case, so each key matches the text shown beside it.
const char* SongDetailKey(const SongReport& song) {
  switch (song.readFailure) {
    case ReadFailure::NoPath:
      return "no-path";
    case ReadFailure::NoTitle:
      return "no-title";
    case ReadFailure::NoTag:
      return "no-tag";
    case ReadFailure::TagNoTitle:
      return "tag-no-title";
    case ReadFailure::TagNoArtist:
      return "tag-no-artist";
    case ReadFailure::TagNoPath:
      return "tag-no-path";
    case ReadFailure::TagNoMix:
      return "tag-no-mix";
    case ReadFailure::TagUnreadable:
      return "tag-unreadable";
    case ReadFailure::None:
      break;
  }
  bool moved = song.fileStep.sourceRemoved;
  switch (song.fileStep.step) {
    case CopyOutcome::NotCopied:
      return "not-copied";
    case CopyOutcome::SameFile:
      return "same-file";
    case CopyOutcome::KeptPresent:
      return "kept";
    case CopyOutcome::Copied:
      return moved ? "moved" : "copied";
    case CopyOutcome::Replaced:
      return moved ? "replaced-moved" : "replaced";
    case CopyOutcome::UnsafePath:
      return "unsafe-path";
    case CopyOutcome::UnknownSourceForm:
      return "unknown-source-form";
    case CopyOutcome::SourceMissing:
      return "source-missing";
    case CopyOutcome::FolderNotMade:
      return "folder-not-made";
    case CopyOutcome::CopyFailed:
      return "copy-failed";
  }
  return "";
}

}  // namespace kvx
