// The settings page: reading and saving the two folders.

#include "frm_exch.h"
#include "qt_text.h"

namespace kvx::app {

void TFrmExch::ReadIni() { settings_.ReadIni(); }

void TFrmExch::WriteIni() { settings_.WriteIni(); }

void TFrmExch::SBSaveSetClick(QObject*) {
  settings_.SetBasePath(ToUtf8(DEBase->Text()));
  settings_.SetMusicPath(ToUtf8(DEMusic->Text()));
  WriteIni();
  RgTypeClick(RgType);
}

}  // namespace kvx::app
