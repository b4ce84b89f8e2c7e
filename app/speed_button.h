#pragma once
// A flat button with a picture, lying on a gradient label of the same bounds.

#include <QIcon>
#include <QString>
#include <QToolButton>

#include "gradient_label.h"

namespace kvx::app {

struct SpeedButton {
  GradientLabel* label;
  QToolButton* button;
};

// `pictureAbove`: picture above the caption, else left of it.
SpeedButton MakeSpeedButton(QWidget* parent, const QString& name, const QString& labelName,
                            const QString& caption, const QRect& bounds, const QIcon& picture,
                            bool pictureAbove);

}  // namespace kvx::app
