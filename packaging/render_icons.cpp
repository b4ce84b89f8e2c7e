// Renders the program's icon as PNG files for the desktop's icon theme:
// FOLDER/<N>x<N>/apps/kvexchange.png for each size N given.

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "app_icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvx_render_icons FOLDER SIZE...\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = QString(argv[i]).toInt();
    const QString dir = QString("%1/%2x%2/apps").arg(folder).arg(size);
    if (size <= 0 || !QDir().mkpath(dir) ||
        !kvx::app::DrawProgramIcon(size).save(dir + "/kvexchange.png")) {
      std::fprintf(stderr, "kvx_render_icons: cannot write the %s icon\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
