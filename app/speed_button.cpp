/*
 * Creates a gradient label and a flat tool button on the same rectangle, with the button raised
 * over the label, and returns both.
 */
#include "speed_button.h"

namespace kvx::app {

SpeedButton MakeSpeedButton(QWidget* parent, const QString& name, const QString& labelName,
                            const QString& caption, const QRect& bounds, const QIcon& picture,
                            bool pictureAbove) {
  auto* label = new GradientLabel(parent);
  label->setObjectName(labelName);
  label->setGeometry(bounds);
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setGeometry(bounds);
  button->setText(caption);
  button->setIcon(picture);
  // A picture above the caption is drawn at 32 pixels, one beside it at 24.
  button->setIconSize(pictureAbove ? QSize(32, 32) : QSize(24, 24));
  button->setToolButtonStyle(pictureAbove ? Qt::ToolButtonTextUnderIcon
                                          : Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->raise();
  return {label, button};
}

}  // namespace kvx::app
