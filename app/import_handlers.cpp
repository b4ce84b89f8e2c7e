// The import page's handlers: the folder picked in FTree is listed into SGESR and SGMp3, and the
// two imports take their files from the rows picked there.

#include <filesystem>
#include <vector>

#include "frm_exch.h"
#include "import/esr_import.h"
#include "import/mp3_import.h"
#include "qt_text.h"
#include "window_front_end.h"

namespace kvx::app {

void TFrmExch::FTreeChange(QObject*) {
  const QString folder = FTree->GetSelectedPath();
  // Files made, removed or renamed in the folder show up without picking it again.
  if (!listedFolder_->directories().isEmpty())
    listedFolder_->removePaths(listedFolder_->directories());
  if (!folder.isEmpty()) listedFolder_->addPath(folder);
  CreateFileList(SGESR, ".ESR", folder);
  CreateFileList(SGMp3, ".MP3", folder);
}

void TFrmExch::CreateFileList(StringGrid* Grid, const std::string& Extension,
                              const QString& Folder) {
  GridListing* listing = Grid == SGESR ? esrListing_ : mp3Listing_;
  listing->Start(ToUtf8(Folder), Extension);
}

void TFrmExch::RelistImportFolder() {
  const QString shown = FromUtf8(esrListing_->Folder());
  CreateFileList(SGESR, ".ESR", shown);
  CreateFileList(SGMp3, ".MP3", shown);
}

void TFrmExch::SBImportERSClick(QObject*) {
  if (!SBImportERS->isEnabled()) return;  // a click queued while a run breathes
  const int top = SGESR->Selection().first;
  const QString name = top > 0 ? SGESR->Grid()->Cell(0, top) : QString();
  if (name.isEmpty()) return;
  const SongBasePlaces base{MusicPath(), SongTablePath(), OpenTable};
  const ImportOptions options{RGErsMove->ItemIndex() == 1,
                              ReplacePolicyOf(RGEsrExists->ItemIndex())};
  GuardLocked(RunControls(), [&] {
    WindowFrontEnd ui(*this, GERS);
    ImportFromEsr(base, esrListing_->Folder(), ToUtf8(name), options, ui);
  });
}

void TFrmExch::SBImportMP3Click(QObject*) {
  if (!SBImportMP3->isEnabled()) return;
  const auto [top, bottom] = SGMp3->Selection();
  if (top < 1 || SGMp3->Grid()->Cell(0, top).isEmpty()) return;
  std::vector<std::filesystem::path> names;
  for (int row = top; row <= bottom; ++row) names.emplace_back(ToUtf8(SGMp3->Grid()->Cell(0, row)));
  const std::string folder = mp3Listing_->Folder();
  const SongBasePlaces base{MusicPath(), SongTablePath(), OpenTable};
  const ImportOptions options{RgMP3Move->ItemIndex() == 1,
                              ReplacePolicyOf(RGMP3Exists->ItemIndex())};
  GuardLocked(RunControls(), [&] {
    WindowFrontEnd ui(*this, GMP3, [&] { CreateFileList(SGMp3, ".MP3", FromUtf8(folder)); });
    ImportFromMp3(base, folder, names, options, ui);
  });
}

}  // namespace kvx::app
