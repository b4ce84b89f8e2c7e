#include "import/import_report.h"

namespace kvx {

std::string ImportDoneMessage(std::int64_t imported, std::int64_t count) {
  return "Импорт " + std::to_string(imported) + " файлов из " + std::to_string(count) +
         " выполнен!";
}

const char* SongActionText(SongAction action) {
  switch (action) {
    case SongAction::Added:
      return "добавлена";
    case SongAction::Rewritten:
      return "обновлена";
    case SongAction::Left:
      return "оставлена без изменений";
    case SongAction::Skipped:
      break;
  }
  return "пропущена";
}

const char* SongActionKey(SongAction action) {
  switch (action) {
    case SongAction::Added:
      return "added";
    case SongAction::Rewritten:
      return "rewritten";
    case SongAction::Left:
      return "left";
    case SongAction::Skipped:
      break;
  }
  return "skipped";
}

const char* SongDetailText(const SongReport& song) {
  switch (song.readFailure) {
    case ReadFailure::NoPath:
      return "нет пути к файлу";
    case ReadFailure::NoTitle:
      return "нет названия";
    case ReadFailure::NoTag:
      return "нет тега с данными песни";
    case ReadFailure::None:
      break;
  }
  bool moved = song.fileStep.sourceRemoved;
  switch (song.fileStep.step) {
    case FileStep::NotCopied:
      return "файл не копировался";
    case FileStep::SameFile:
      return "файл уже на своем месте";
    case FileStep::KeptPresent:
      return "файл уже есть, оставлен";
    case FileStep::Copied:
      return moved ? "файл перенесен" : "файл скопирован";
    case FileStep::Replaced:
      return moved ? "файл заменен и перенесен" : "файл заменен";
    case FileStep::UnsafePath:
      return "недопустимый путь";
    case FileStep::UnknownSourceForm:
      return "неизвестное расположение файлов";
    case FileStep::SourceMissing:
      return "нет исходного файла";
    case FileStep::FolderNotMade:
      return "не удалось создать папку";
    case FileStep::CopyFailed:
      return "не удалось скопировать файл";
  }
  return "";
}

const char* SongDetailKey(const SongReport& song) {
  switch (song.readFailure) {
    case ReadFailure::NoPath:
      return "no-path";
    case ReadFailure::NoTitle:
      return "no-title";
    case ReadFailure::NoTag:
      return "no-tag";
    case ReadFailure::None:
      break;
  }
  bool moved = song.fileStep.sourceRemoved;
  switch (song.fileStep.step) {
    case FileStep::NotCopied:
      return "not-copied";
    case FileStep::SameFile:
      return "same-file";
    case FileStep::KeptPresent:
      return "kept";
    case FileStep::Copied:
      return moved ? "moved" : "copied";
    case FileStep::Replaced:
      return moved ? "replaced-moved" : "replaced";
    case FileStep::UnsafePath:
      return "unsafe-path";
    case FileStep::UnknownSourceForm:
      return "unknown-source-form";
    case FileStep::SourceMissing:
      return "source-missing";
    case FileStep::FolderNotMade:
      return "folder-not-made";
    case FileStep::CopyFailed:
      return "copy-failed";
  }
  return "";
}

}  // namespace kvx
