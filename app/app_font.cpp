/*
 * Builds a form font at the given point size and weight; the family is chosen once, on the first
 * call, and then reused.
 */
#include "app_font.h"

#include <QFontDatabase>

namespace kvx::app {

QFont FormFont(int pointSize, bool bold) {
  static const QString family =
      QFontDatabase::hasFamily("MS Sans Serif")
          ? QStringLiteral("MS Sans Serif")
          : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  QFont font(family, pointSize);
  font.setBold(bold);
  return font;
}

}  // namespace kvx::app
