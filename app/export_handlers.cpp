// The export run's handlers.

#include <algorithm>
#include <filesystem>

#include "export/export_run.h"
#include "frm_exch.h"
#include "qt_text.h"
#include "window_front_end.h"

namespace kvx::app {

void TFrmExch::SBRunExportClick(QObject*) {
  if (!SBRunExport->isEnabled()) return;  // a click queued while a run breathes
  ExportOptions options;
  // RGDest's items are the copy modes in their order.
  options.copyMode = static_cast<CopyMode>(std::clamp(RGDest->ItemIndex(), 0, 2) - 1);
  options.dest = std::filesystem::path(ToUtf8(DEExpDest->Text()));
  options.createEsr = CBCrESR->isChecked();
  options.tagComment = CBExpComm->isChecked();
  options.tagMix = CBExpTMix->isChecked();
  const SongBasePlaces places{MusicPath(), SongTablePath(), OpenTable};

  // The run lets the window handle events once a second: nothing that could start a second run,
  // change the list or change the options may be used meanwhile.
  GuardLocked(RunControls(), [&] {
    // Reasons of an earlier run no longer hold once this one changes the list; a run that ends
    // before walking it keeps them.
    auto earlier = std::exchange(stayReasons_, {});
    WindowFrontEnd ui(*this, GProc, [this] { ShowList(); });
    const ExportSummary summary = RunExport(options, places, ExportItems, ui);
    if (summary.end == RunEnd::Done || summary.end == RunEnd::Cancelled) {
      for (const StayedSong& song : summary.stayed)
        stayReasons_.emplace(song.item.Path.str(), song.reason);
    } else {
      stayReasons_ = std::move(earlier);
    }
    ShowList();
  });
}

void TFrmExch::RGDestClick(QObject*) { DEExpDest->setVisible(RGDest->ItemIndex() > 0); }

}  // namespace kvx::app
