// The import page's handlers. The imports are not wired yet: all three do nothing.
// Owner of this file: the imports. The page's controls are FTree (a stand-in until the folder
// tree arrives), SGESR, SGMp3, RGErsMove, RGEsrExists, RgMP3Move, RGMP3Exists, GERS and GMP3.

#include "frm_exch.h"

namespace kvx::app {

void TFrmExch::SBImportERSClick(QObject*) {}

void TFrmExch::SBImportMP3Click(QObject*) {}

void TFrmExch::FTreeChange(QObject*) {}

}  // namespace kvx::app
