// The export run's handlers. The run itself is not wired yet: both do nothing.
// Owner of this file: the export run. Reach the options through RGDest, DEExpDest, CBCrESR,
// CBExpComm, CBExpTMix and SaveD; the state through MusicPath(), SongTablePath(), ExportItems
// and SongData; refresh with ShowList(); the gauge is GProc.

#include "frm_exch.h"

namespace kvx::app {

void TFrmExch::SBRunExportClick(QObject*) {}

void TFrmExch::RGDestClick(QObject*) {}

}  // namespace kvx::app
