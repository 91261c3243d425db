#pragma once

#include <QWidget>

#include "kit/animated_color.h"
#include "kit/card_painter.h"

namespace kivo {

// A surface with the card look behind its children: `card` fill and hairline by default.
// Fill and outline blend to new colours over 220 ms.
class CardBox : public QWidget {
  Q_OBJECT

 public:
  explicit CardBox(qreal radius, QWidget* parent = nullptr);

  void setFill(const QColor& fill);
  void setOutline(const QColor& outline, qreal width = 1.0);
  CardPainter look() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _radius;
  qreal _width = 1.0;
  AnimatedColor _fill;
  AnimatedColor _outline;
};

}  // namespace kivo
