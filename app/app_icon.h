#pragma once
// The program's icon, drawn by the program: two arrows passing between two song stacks.

#include <QIcon>

namespace kvx::app {

QIcon ProgramIcon();

}  // namespace kvx::app
