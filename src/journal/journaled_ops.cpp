/*
 * Journals each folder that is about to be made and is absent now, before creating it.
 */
#include "journal/journaled_ops.h"

#include <system_error>

namespace kvx {

FileResult JournaledOps::MakeDir(const fs::path& dir) {
  std::error_code ec;
  if (journal_ && !fs::exists(fs::symlink_status(dir, ec))) journal_->FolderMade(dir);
  return inner().MakeDir(dir);
}

}  // namespace kvx
