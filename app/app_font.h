#pragma once
// The window's fonts: "MS Sans Serif" where installed, else the platform's sans font, at the
// same point size.

#include <QFont>

namespace kvx::app {

QFont FormFont(int pointSize, bool bold = false);

}  // namespace kvx::app
