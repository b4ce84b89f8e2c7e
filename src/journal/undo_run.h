#pragma once
// Undoing one run from its journal: rows it added are deleted, rows it rewrote get their old
// values, files it brought are removed, moved files go back, replaced files and tags come back
// byte for byte, and folders it made go when empty. Each step first checks that what it undoes
// is still there as the run left it, so an undo killed part-way can simply be run again, and a
// file changed since the run is left alone and reported.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/file_ops.h"

namespace kvx {

namespace fs = std::filesystem;

// The run cannot be undone (an undo, undone already, still going, or later runs changed the
// same songs or files); the text says why and names them.
class UndoRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

// Undoes the run `id` of the base; with `dryRun`, only says what it would do. Throws UndoRefused,
// or the table's or journal's error.
UndoReport UndoRun(const fs::path& baseFolder, const std::string& id, bool dryRun,
                   FileOps& ops = RealFileOps());

// "удалена строка", ... as kvx shows a step.
const char* UndoActionText(UndoAction action);
// "row-deleted", ... as kvx's JSON names a step.
const char* UndoActionKey(UndoAction action);

}  // namespace kvx
