#pragma once
// The program's icon, drawn by the program: two arrows passing between two song stacks.

#include <QIcon>
#include <QImage>

namespace kvx::app {

// The icon at one size; needs no running application, so the build can render it to files.
QImage DrawProgramIcon(int size);

QIcon ProgramIcon();

}  // namespace kvx::app
