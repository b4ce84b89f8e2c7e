#include "import/import_copy.h"

#include <optional>
#include <system_error>

#include "export/exp_create_dir.h"

namespace kvx {
namespace {

std::optional<fs::path> SourceOf(const ImportTarget& target, const fs::path& importPath,
                                 SourceForm form, std::string_view songPath) {
  switch (form) {
    case SourceForm::Flat:
      return target.resolver.Join(importPath, SongFileName(songPath));
    case SourceForm::Paths:
      return target.resolver.Join(importPath, songPath);
    case SourceForm::TheFile:
      return importPath;
    default:
      return std::nullopt;
  }
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The same text, or the same file reached by another spelling (a link, another case of a folder
// the file system ignores case in): copying a file onto itself would empty it.
bool SameFile(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

SourceForm SourceFormOf(std::int32_t filesOnThisDir) {
  switch (filesOnThisDir) {
    case -1:
      return SourceForm::None;
    case 0:
      return SourceForm::Flat;
    case 1:
      return SourceForm::Paths;
    default:
      return SourceForm::Unknown;
  }
}

CopyResult ImportERSCopy(const ImportTarget& target, const fs::path& importPath, SourceForm form,
                         bool move, int policy, const TSongData& song) {
  CopyResult result;
  // A refused path would put the song's row, and its file, outside the music folder.
  std::optional<fs::path> destination;
  if (IsSafeSongPath(song.Path)) destination = target.resolver.Join(target.musicFolder, song.Path);
  if (!destination) {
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
  if (!IsFile(*source)) {
    result.step = CopyOutcome::SourceMissing;
    return result;
  }
  if (SameFile(*source, *destination)) {
    result.step = CopyOutcome::SameFile;
    return result;
  }
  bool present = IsFile(*destination);
  if (present && policy < 2) {
    result.step = CopyOutcome::KeptPresent;
    return result;
  }
  if (!ExpCreateDir(destination->parent_path(), target.ops, target.resolver)) {
    result.step = CopyOutcome::FolderNotMade;
    return result;
  }

  // A present file is replaced in one step once the copy is complete.
  if (!target.ops.CopyFile(*source, *destination, present)) {
    result.step = CopyOutcome::CopyFailed;
    return result;
  }
  if (!present) target.resolver.Added(*destination);
  result.step = present ? CopyOutcome::Replaced : CopyOutcome::Copied;

  if (move && target.ops.MakeWritable(*source) && target.ops.Remove(*source)) {
    target.resolver.Removed(*source);
    result.sourceRemoved = true;
  }
  return result;
}

}  // namespace kvx
