/*
 * Start stops and joins any previous worker, bumps a generation counter and collects name, size
 * and date rows on a worker thread. The worker hands the rows back to the GUI thread through a
 * queued call to Finish. Finish drops results of an older generation, joins the worker, replaces
 * the grid rows and restores the selection. The stop flag is shared with the worker so that Stop
 * and the destructor can end a listing early.
 */
#include "grid_listing.h"

#include <QItemSelectionModel>
#include <QSet>

#include "folders/file_list.h"
#include "qt_text.h"

namespace kvx::app {

GridListing::GridListing(StringGrid* grid, QObject* parent) : QObject(parent), grid_(grid) {}

GridListing::~GridListing() { Stop(); }

void GridListing::Stop() {
  if (stop_) *stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void GridListing::Start(const std::string& folder, const std::string& extension) {
  Stop();
  extension_ = extension;
  const std::uint64_t generation = ++generation_;
  busy_ = true;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  // The worker holds its own shared copy of the stop flag, which keeps the flag alive for the
  // thread whatever later happens to stop_.
  worker_ = std::thread([this, generation, folder, extension, stop = stop_] {
    std::vector<QStringList> rows;
    ForEachListedFile(folder, extension, [&](const FileListEntry& e) {
      if (*stop) return false;
      rows.push_back({FromUtf8(e.name), FromUtf8(e.sizeText), FromUtf8(e.dateText)});
      return true;
    });
    if (*stop) return;
    QMetaObject::invokeMethod(
        this,
        [this, generation, folder, rows = std::move(rows)]() mutable {
          Finish(generation, folder, std::move(rows));
        },
        Qt::QueuedConnection);
  });
}

void GridListing::Finish(std::uint64_t generation, const std::string& folder,
                         std::vector<QStringList> rows) {
  if (generation != generation_) return;  // a newer listing runs
  // The worker posted this call as its last act, so the join returns promptly and leaves worker_
  // free for the next Start.
  if (worker_.joinable()) worker_.join();
  busy_ = false;
  QSet<QString> picked;
  if (folder == folder_) {
    const auto [top, bottom] = grid_->Selection();
    // Grid row 0 is the header, hence the start at 1; the empty name of a blank row is removed
    // just below.
    for (int r = std::max(top, 1); r <= bottom; ++r) picked.insert(grid_->Grid()->Cell(0, r));
    picked.remove(QString());
  }
  folder_ = folder;
  grid_->Grid()->SetRows(std::move(rows));

  QItemSelectionModel* selection = grid_->selectionModel();
  QItemSelection keep;
  int first = -1;
  for (int r = 1; r < grid_->Grid()->RowCount(); ++r)
    if (picked.contains(grid_->Grid()->Cell(0, r))) {
      const QModelIndex at = grid_->model()->index(r - 1, 0);
      keep.select(at, at);
      if (first < 0) first = r - 1;
    }
  // When no picked name survives, model row 0 (grid row 1) becomes current and selected.
  if (first < 0) {
    first = 0;
    const QModelIndex at = grid_->model()->index(0, 0);
    keep.select(at, at);
  }
  // NoUpdate moves the current index without touching the selection, which the next call then
  // replaces in one ClearAndSelect.
  selection->setCurrentIndex(grid_->model()->index(first, 0), QItemSelectionModel::NoUpdate);
  selection->select(keep, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  emit Listed();
}

}  // namespace kvx::app
