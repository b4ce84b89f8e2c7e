/*
 * Paints the program icon on a 32-unit grid scaled to any square size, then bundles four rendered
 * sizes into one icon.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kvx::app {

QImage DrawProgramIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Scaling keeps every coordinate below in 32-unit space: at size 64 each unit is 2 pixels, at
  // size 16 half a pixel.
  p.scale(size / 32.0, size / 32.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 128));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  // Two stacks of records.
  p.setBrush(QColor(150, 175, 215));
  for (int i = 0; i < 3; ++i) {
    p.drawRect(QRectF(4, 6 + i * 8, 6, 6));
    p.drawRect(QRectF(22, 6 + i * 8, 6, 6));
  }
  // One arrow each way.
  p.setBrush(Qt::white);
  // Each arrow is a seven-point outline: a shaft 4 units high and a head 10 units high, with the
  // tip 4 units past the shaft's end.
  QPainterPath right;
  right.moveTo(11, 10);
  right.lineTo(17, 10);
  right.lineTo(17, 7);
  right.lineTo(21, 12);
  right.lineTo(17, 17);
  right.lineTo(17, 14);
  right.lineTo(11, 14);
  p.drawPath(right);
  QPainterPath left;
  left.moveTo(21, 20);
  left.lineTo(15, 20);
  left.lineTo(15, 17);
  left.lineTo(11, 22);
  left.lineTo(15, 27);
  left.lineTo(15, 24);
  left.lineTo(21, 24);
  p.drawPath(left);
  p.end();
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Each size is rendered separately rather than scaled from one image, so small sizes keep their
  // own antialiasing.
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(size)));
  return icon;
}

}  // namespace kvx::app
