// The export list and its grid: adding the chosen songs, deleting rows, dropping songs.

#include <algorithm>
#include <vector>

#include "export/add_songs.h"
#include "frm_exch.h"
#include "qt_text.h"
#include "window_front_end.h"

namespace kvx::app {

// Each row holds title, artist and path. Tips are built only while stayReasons_ has entries, so
// otherwise the grid gets an empty tip vector. A song with no reason gets an empty tip, which the
// model shows as no tooltip.
void TFrmExch::ShowList() {
  std::vector<QStringList> rows;
  std::vector<QString> tips;
  rows.reserve(ExportItems.size());
  if (!stayReasons_.empty()) tips.reserve(ExportItems.size());
  for (const TSongItem& item : ExportItems.items()) {
    rows.push_back({FromCp1251(item.Title.view()), FromCp1251(item.Artist.view()),
                    FromCp1251(item.Path.view())});
    if (stayReasons_.empty()) continue;
    // Reasons are keyed by the song's path.
    const auto reason = stayReasons_.find(item.Path.view());
    tips.push_back(reason == stayReasons_.end()
                       ? QString()
                       : "Осталась в списке: " + QString::fromUtf8(StayReasonText(reason->second)));
  }
  SGList->Grid()->SetRows(std::move(rows), std::move(tips));
  // The song list's colours tell which songs are listed.
  LBSong->viewport()->update();
}

void TFrmExch::InsertInList(const TSongItem& Item) { ExportItems.InsertInList(Item); }

void TFrmExch::DeleteFromList(std::int32_t Index) { ExportItems.DeleteFromList(Index); }

void TFrmExch::SBViewListClick(QObject*) {
  // Delay lets the user click again while songs are added; one adding at a time.
  if (!SBViewList->isEnabled()) return;
  // selectedIndexes is not guaranteed to be in row order; sorting adds the songs in the order the
  // list shows them.
  QModelIndexList chosen = LBSong->selectionModel()->selectedIndexes();
  std::sort(chosen.begin(), chosen.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<TSongItem> songs;
  songs.reserve(static_cast<std::size_t>(chosen.size()));
  for (const QModelIndex& index : chosen)
    songs.push_back(SongItems()[static_cast<std::size_t>(index.row())]);

  // The button stays disabled for the whole add. The Restore guard stops the gauge and re-enables
  // the button on every exit, including a throw from AddSongsToList.
  SBViewList->setEnabled(false);
  GSong->Start(100);
  struct Restore {
    TFrmExch* w;
    ~Restore() {
      w->GSong->Stop();
      w->SBViewList->setEnabled(true);
    }
  } restore{this};
  const std::size_t before = ExportItems.size();
  WindowFrontEnd ui(*this, GSong);
  AddSongsToList(ExportItems, songs, ui);
  // Reasons are dropped only when the list changed size; an add that adds nothing keeps them.
  if (ExportItems.size() != before) stayReasons_.clear();
  ShowList();
}

void TFrmExch::SGListKeyDown(int Key, Qt::KeyboardModifiers) {
  if (Key == Qt::Key_Delete) {
    const auto [top, bottom] = SGList->Selection();
    std::vector<std::size_t> rows;
    // Grid row 0 is the header, so grid rows map to ExportItems indexes one lower: selecting grid
    // rows 2 to 4 deletes indexes 1, 2 and 3.
    for (int r = std::max(top, 1); r <= bottom; ++r)
      rows.push_back(static_cast<std::size_t>(r - 1));
    const std::size_t before = ExportItems.size();
    ExportItems.DeleteIndexes(rows);
    if (ExportItems.size() != before) stayReasons_.clear();
  }
  // Runs for every key, not only Delete, so the grid is rebuilt after any key press.
  ShowList();
}

// Any ListBox source is accepted. The drop then adds the songs selected in LBSong, as a click of
// the button does.
bool TFrmExch::SGListDragOver(QObject* Source) { return qobject_cast<ListBox*>(Source) != nullptr; }

void TFrmExch::SGListDragDrop(QObject* Source) {
  // The drop goes through the button's disabled check too, so a drop while songs are being added
  // is ignored.
  if (SGListDragOver(Source)) SBViewListClick(Source);
}

}  // namespace kvx::app
