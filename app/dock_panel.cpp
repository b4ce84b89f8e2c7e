/*
 * Lays out a panel's docked children by cutting each one off a shrinking free rectangle, and
 * paints up to two one-pixel bevels around them. SetDock records the child and lays everything out
 * at once. A resize lays the children out again before emitting Resized, so listeners see their
 * final places.
 */
#include "dock_panel.h"

#include <QPainter>

namespace kvx::app {

DockPanel::DockPanel(QWidget* parent, Bevel outer, Bevel inner)
    : QFrame(parent), outer_(outer), inner_(inner) {}

void DockPanel::SetDock(QWidget* child, Dock dock) {
  // Children are held by QPointer, so a deleted child becomes null and Realign skips it.
  docked_.emplace_back(child, dock);
  Realign();
}

QRect DockPanel::DockRect() const {
  // Each bevel present takes one pixel on every side, so two bevels give an inset of 2.
  const int inset = (outer_ != Bevel::None) + (inner_ != Bevel::None);
  return rect().adjusted(inset, inset, -inset, -inset);
}

void DockPanel::Realign() {
  QRect free = DockRect();
  // The outer loop fixes the order by kind; the inner loop keeps docking order within a kind.
  for (Dock kind : {Dock::Top, Dock::Bottom, Dock::Left, Dock::Right, Dock::Client}) {
    for (auto& [child, dock] : docked_) {
      if (!child || dock != kind) continue;
      switch (kind) {
        case Dock::Top:
          child->setGeometry(free.left(), free.top(), free.width(), child->height());
          free.setTop(free.top() + child->height());
          break;
        case Dock::Bottom:
          // bottom() is one less than top() plus height(), hence the +1. With free rows 0..99 and
          // a 20-high child, the child takes rows 80..99 and free ends at row 79.
          child->setGeometry(free.left(), free.bottom() + 1 - child->height(), free.width(),
                             child->height());
          free.setBottom(free.bottom() - child->height());
          break;
        case Dock::Left:
          child->setGeometry(free.left(), free.top(), child->width(), free.height());
          free.setLeft(free.left() + child->width());
          break;
        case Dock::Right:
          child->setGeometry(free.right() + 1 - child->width(), free.top(), child->width(),
                             free.height());
          free.setRight(free.right() - child->width());
          break;
        case Dock::Client:
          // The client child gets whatever rectangle is left; several client children would all
          // share it.
          child->setGeometry(free);
          break;
      }
    }
  }
}

void DockPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Realign();
  emit Resized();
}

void DockPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (outer_ == Bevel::None && inner_ == Bevel::None) return;
  QPainter painter(this);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  auto frame = [&](QRect r, Bevel bevel) {
    const QColor topLeft = bevel == Bevel::Lowered ? shadow : light;
    const QColor bottomRight = bevel == Bevel::Lowered ? light : shadow;
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
  };
  QRect r = rect();
  if (outer_ != Bevel::None) {
    frame(r, outer_);
    // The inner bevel sits one pixel inside the outer one, which matches the inset used by
    // DockRect.
    r.adjust(1, 1, -1, -1);
  }
  if (inner_ != Bevel::None) frame(r, inner_);
}

}  // namespace kvx::app
