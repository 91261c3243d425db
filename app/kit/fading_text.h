#pragma once

#include <QString>

#include "kit/animated_value.h"

class QPainter;
class QRectF;
class QColor;

namespace kivo {

// A painted text that cross-fades to each new text: the old one fades out as the new one
// fades in.
class FadingText {
 public:
  FadingText(Motion motion, std::function<void()> onStep, QString text = {});

  const QString& text() const { return _text; }
  void setText(const QString& text);
  // Shows `text` at once, without a fade.
  void jumpTo(const QString& text);

  // Draws with the painter's font, in `color`, aligned by `flags` (Qt::AlignmentFlag).
  void paint(QPainter& painter, const QRectF& rect, int flags, const QColor& color) const;

 private:
  QString _text;
  QString _old;
  AnimatedValue _fade;  // 1 when only `_text` shows
};

}  // namespace kivo
