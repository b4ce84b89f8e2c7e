#include "import/import_copy.h"

#include <optional>

#include "fileops/exp_create_dir.h"
#include "formats/esr_file.h"

namespace kvx {
namespace {

std::optional<fs::path> SourceOf(const ImportTarget& target, const fs::path& importPath,
                                 SourceForm form, std::string_view songPath) {
  switch (form) {
    case SourceForm::Flat:
      return CopyPlace(target.resolver, importPath, CopyMode::Flat, songPath);
    case SourceForm::Paths:
      return CopyPlace(target.resolver, importPath, CopyMode::Tree, songPath);
    case SourceForm::TheFile:
      return importPath;
    default:
      return std::nullopt;
  }
}

// The folder the source must lie in: the import folder, or the given file's own folder.
ConfinedFolder& SourceFolder(ImportTarget& target, const fs::path& importPath, SourceForm form) {
  fs::path folder = form == SourceForm::TheFile ? importPath.parent_path() : importPath;
  if (folder.empty()) folder = ".";
  if (target.exchange.folder() != folder) target.exchange = ConfinedFolder(folder);
  return target.exchange;
}

}  // namespace

SourceForm SourceFormOf(std::int32_t filesOnThisDir) {
  const std::optional<CopyMode> mode = CopyModeOf(filesOnThisDir);
  if (!mode) return SourceForm::Unknown;
  switch (*mode) {
    case CopyMode::None:
      return SourceForm::None;
    case CopyMode::Flat:
      return SourceForm::Flat;
    case CopyMode::Tree:
      return SourceForm::Paths;
  }
  return SourceForm::Unknown;
}

CopyResult ImportERSCopy(ImportTarget& target, const fs::path& importPath, SourceForm form,
                         bool move, ReplacePolicy policy, const TSongData& song) {
  CopyResult result;
  // A refused path would put the song's row, and its file, outside the music folder.
  std::optional<fs::path> destination;
  if (IsSafeSongPath(song.Path)) destination = target.resolver.Join(target.musicFolder, song.Path);
  if (!destination || !target.music.Holds(*destination)) {
    result.step = CopyOutcome::UnsafePath;
    return result;
  }
  result.destination = *destination;
  if (form == SourceForm::None) {
    result.step = CopyOutcome::NotCopied;
    return result;
  }

  std::optional<fs::path> source = SourceOf(target, importPath, form, song.Path);
  if (!source) {
    result.step =
        form == SourceForm::Unknown ? CopyOutcome::UnknownSourceForm : CopyOutcome::UnsafePath;
    return result;
  }
  result.source = *source;
  if (!target.ops.IsFile(*source)) {
    result.step = CopyOutcome::SourceMissing;
    return result;
  }
  // A move takes the file itself, never one a link leads to outside the import folder.
  if (!SourceFolder(target, importPath, form).Holds(*source)) {
    result.step = CopyOutcome::UnsafePath;
    return result;
  }
  fs::path real = ConfinedFolder::RealPath(*source);
  if (*source == *destination || real == ConfinedFolder::RealPath(*destination)) {
    result.step = CopyOutcome::SameFile;
    return result;
  }
  if (target.ops.SameEntry(real, *destination)) {
    // One file under a second name in another folder: a move that a kill cut off after the link
    // is completed by deleting the source. In one folder it may be one name spelt in another
    // case, which must never be deleted.
    bool linked = !target.ops.SameEntry(real.parent_path(), destination->parent_path());
    result.step = move && linked ? CopyOutcome::Copied : CopyOutcome::SameFile;
    result.sourceToRemove = result.step == CopyOutcome::Copied;
    result.source = real;
    return result;
  }
  bool present = target.ops.IsFile(*destination);
  if (present && policy != ReplacePolicy::ReplaceFileAndRow) {
    result.step = CopyOutcome::KeptPresent;
    return result;
  }
  if (!ExpCreateDir(destination->parent_path(), target.ops, target.resolver)) {
    result.step = CopyOutcome::FolderNotMade;
    return result;
  }

  // Nothing is replaced that the journal could not keep.
  if (RunJournal* journal = target.run ? target.run->journal() : nullptr) {
    result.print = PrintOf(real);
    if (!present)
      journal->Bringing(real, *destination, move, song.Path, result.print);
    else if (!journal->Replacing(real, *destination, move, song.Path, result.print)) {
      result.step = CopyOutcome::CopyFailed;
      return result;
    }
  }
  target.sweep.Before(destination->parent_path());
  // A present file is replaced in one step once the new one is complete.
  bool linked = move && target.ops.LinkFile(real, *destination, present);
  if (!linked) result.failure = target.ops.CopyFile(real, *destination, present);
  if (!linked && !result.failure) {
    result.step = CopyOutcome::CopyFailed;
    return result;
  }
  if (!present) target.resolver.Added(*destination);
  result.step = present ? CopyOutcome::Replaced : CopyOutcome::Copied;
  result.sourceToRemove = move;
  result.source = real;
  return result;
}

bool RemoveMovedSource(ImportTarget& target, CopyResult& result) {
  if (!result.sourceToRemove || result.sourceRemoved) return result.sourceRemoved;
  if (target.ops.MakeWritable(result.source) && target.ops.Remove(result.source)) {
    target.resolver.Removed(result.source);
    result.sourceRemoved = true;
  }
  return result.sourceRemoved;
}

}  // namespace kvx
