/*
 * Elapsed time becomes an angle that rotates a painted ring and dot, and the ticker runs from the
 * show event to the hide event.
 */
#include "kit/spinner.h"

#include <QPainter>

#include "theme/kv.h"

namespace kivo {

Spinner::Spinner(QWidget* parent)
    : QWidget(parent), _ticker([this](std::chrono::milliseconds elapsed) {
        // The remainder drops whole turns: 1375 ms leaves 275 of 1100, a quarter turn, so 90
        // degrees.
        _angle = 360.0 * static_cast<double>(elapsed.count() % turnMs) / turnMs;
        update();
      }) {
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::showEvent(QShowEvent*) {
  _ticker.start();
}

void Spinner::hideEvent(QHideEvent*) {
  _ticker.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(side / 2.0, side / 2.0);
  painter.translate(centre);
  painter.rotate(_angle);
  constexpr qreal border = 2;
  // The pen straddles its path, so half its width comes off: radius 9 - 1 = 8 keeps the stroke
  // inside.
  const qreal ring = side / 2.0 - border / 2;
  painter.setPen(QPen(Kv::gold, border));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(0, 0), ring, ring);
  // The dot sits just inside the ring's top edge.
  constexpr qreal dot = 6;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Kv::bg);
  painter.drawEllipse(QRectF(-dot / 2, -side / 2.0 + border, dot, dot));
}

}  // namespace kivo
