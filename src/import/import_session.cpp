#include "import/import_session.h"

#include <utility>

#include "common/song_path.h"

namespace kvx {

ImportSession::ImportSession(const ImportBase& base, const ImportOptions& options, FileOps& ops,
                             RunFrontEnd& front, int gaugeMaximum)
    : options_(options),
      front_(front),
      target_{base.MusicPath, ops, resolver_},
      table_(OpenSongTable(base.SongTablePath)) {
  transaction_.emplace(*table_);
  front_.ProgressStart(gaugeMaximum);
  front_.ProgressSet(0);
  gaugeShown_ = true;
}

ImportSession::~ImportSession() {
  if (gaugeShown_) front_.ProgressEnd();
}

void ImportSession::Skip(SongReport entry) {
  entry.action = SongAction::Skipped;
  report_.songs.push_back(std::move(entry));
}

const SongReport& ImportSession::Bring(SongReport entry, TSongData& song,
                                       const fs::path& importPath, SourceForm form) {
  // The file goes where the row will point; an ESR file or a tag of another tool may spell the
  // path otherwise.
  song.Path = TableSongPath(song.Path);
  entry.path = song.Path.str();
  entry.title = song.Title.str();
  entry.fileStep = ImportERSCopy(target_, importPath, form, options_.Move, options_.Policy, song);
  if (!entry.fileStep) {
    entry.action = SongAction::Skipped;
  } else {
    ++report_.imported;
    switch (StoreSong(*table_, song, options_.Policy)) {
      case StoreOutcome::Added:
        entry.action = SongAction::Added;
        break;
      case StoreOutcome::Rewritten:
        entry.action = SongAction::Rewritten;
        break;
      case StoreOutcome::Left:
        entry.action = SongAction::Left;
        break;
    }
  }
  report_.songs.push_back(std::move(entry));
  return report_.songs.back();
}

ImportReport ImportSession::Close() {
  transaction_->Commit();
  transaction_.reset();
  table_.reset();
  front_.ProgressSet(0);
  front_.ProgressEnd();
  gaugeShown_ = false;
  report_.status = RunStatus::Done;
  return std::move(report_);
}

}  // namespace kvx
