/*
 * Cross-fades two texts by one progress value t: the new text is drawn at opacity t, the old one
 * at 1 - t.
 */
#include "kit/fading_text.h"

#include <QPainter>

namespace kivo {

FadingText::FadingText(Motion motion, std::function<void()> onStep, QString text)
    : _text(std::move(text)), _fade(std::move(motion), std::move(onStep), 1.0) {}

void FadingText::setText(const QString& text) {
  if (text == _text) return;
  // Mid-fade, the text that shows more becomes the one that leaves.
  _old = _fade.value() >= 0.5 ? _text : _old;
  _text = text;
  // animateTo(1.0) would return at once if the value already stood at 1.
  _fade.jumpTo(0.0);
  _fade.animateTo(1.0);
}

void FadingText::jumpTo(const QString& text) {
  _text = text;
  _old.clear();
  _fade.jumpTo(1.0);
}

void FadingText::paint(QPainter& painter, const QRectF& rect, int flags,
                       const QColor& color) const {
  const double t = _fade.value();
  const qreal opacity = painter.opacity();
  painter.setPen(color);
  if (t < 1.0 && !_old.isEmpty()) {
    painter.setOpacity(opacity * (1.0 - t));
    painter.drawText(rect, flags, _old);
  }
  // Scaled by the painter's own opacity, so a fade set by the caller still applies.
  painter.setOpacity(opacity * t);
  painter.drawText(rect, flags, _text);
  painter.setOpacity(opacity);
}

}  // namespace kivo
