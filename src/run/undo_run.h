#pragma once
// Undoing one run from its journal: rows it added are deleted, rows it rewrote get their old
// values, files it brought are removed, moved files go back, replaced files and tags come back
// byte for byte, and folders it made go when empty. Each step first checks that what it undoes
// is still there as the run left it, so an undo killed part-way can simply be run again, and a
// file or row changed since the run is left alone and reported; so is a moved file whose source
// cannot go back. The journal is taken as untrusted: it must be one of this base, its paths are
// resolved in the base undone, and nothing outside the base's music folder is changed but a moved
// file put back, into the folder the run took it from, where nothing is.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileops/file_ops.h"
#include "journal/undo_checks.h"

namespace kvx {

namespace fs = std::filesystem;

enum class UndoAction {
  RowDeleted,
  RowRestored,
  FileRemoved,
  FileRestored,  // a replaced file, or a moved file's source
  TagRestored,
  FolderRemoved,
  Left,  // changed since the run, missing, or not empty: left as it is
};

struct UndoStep {
  UndoAction action;
  std::string what;  // UTF-8: a song path or a file
  std::string why;   // for Left, and for a step that failed
  bool ok = true;    // false when the step was tried and failed
};

struct UndoReport {
  std::string run;     // the run undone
  std::string undoId;  // the undo's own run; empty for a dry run
  std::vector<UndoStep> steps;
};

struct UndoOptions {
  // The base's music folder; empty for its folder "Music". A run that changed files in another
  // one is refused.
  fs::path music;
  // Only says what the undo would do.
  bool dryRun = false;
  // When given, each step is handed over as it is done, and the report keeps none.
  std::function<void(const UndoStep&)> onStep;
};

// Undoes the run `id` of the base. Throws UndoRefused, or the table's or journal's error.
UndoReport UndoRun(const fs::path& baseFolder, const std::string& id, const UndoOptions& options,
                   FileOps& ops = RealFileOps());

// "удалена строка", ... as kvx shows a step.
const char* UndoActionText(UndoAction action);
// "row-deleted", ... as kvx's JSON names a step.
const char* UndoActionKey(UndoAction action);

}  // namespace kvx
