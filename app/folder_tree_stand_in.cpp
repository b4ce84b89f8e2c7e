/*
 * Draws a sunken, base-coloured frame and counts node builds, one for each switch from inactive to
 * active.
 */
#include "folder_tree_stand_in.h"

namespace kvx::app {

FolderTreeStandIn::FolderTreeStandIn(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
}

void FolderTreeStandIn::SetActive(bool active) {
  if (active && !active_) ++builds_;
  active_ = active;
}

}  // namespace kvx::app
