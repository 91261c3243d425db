#pragma once

#include <QWidget>

#include "kit/animated_value.h"

namespace kivo {

// The small label under a hovered icon button. It lives in the nearest overlay (the root
// navigator, else the window), fades in while rising 4 pixels, and ignores the pointer.
class TipBox : public QWidget {
  Q_OBJECT

 public:
  // Shows `label` for `button`; none when the geometry cannot be found.
  static TipBox* show(QWidget& button, const QString& label);

  // The box itself in the overlay's coordinates (the widget adds room for the shadow).
  QRectF box() const;
  const QString& label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TipBox(QWidget& overlay, QString label);

  QString _label;
  AnimatedValue _entry;
};

}  // namespace kivo
