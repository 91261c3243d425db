#pragma once

#include <QWidget>

#include "kit/animated_color.h"
#include "kit/animated_value.h"
#include "kit/fading_text.h"
#include "model/phase.h"

namespace kivo {

// The connection state over the globe: a capsule with a coloured dot and the state in
// capitals. A new text cross-fades in over 220 ms; the dot and outline blend over 420 ms.
class StatusPill : public QWidget {
  Q_OBJECT

 public:
  static constexpr int pillHeight = 28;

  explicit StatusPill(QWidget* parent = nullptr);

  // The state in words ("Not protected"); the pill shows them in capitals. `restoring`: a
  // connection that was up is being brought back.
  static QString textFor(Phase phase, bool restoring = false);

  void setPhase(Phase phase, bool restoring = false);
  // As shown, in capitals.
  const QString& text() const { return _text.text(); }
  // As read out: the state's words.
  QString words() const { return textFor(_phase, _restoring); }
  QColor dotColor() const { return _dot.target(); }
  QColor outlineColor() const { return _outline.target(); }
  QColor textColor() const { return _ink.target(); }
  // The capsule as drawn now, in the widget.
  QRectF capsule() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static qreal _widthFor(const QString& text);

  FadingText _text;
  AnimatedValue _width;
  AnimatedColor _dot;
  AnimatedColor _outline;
  AnimatedColor _ink;
  bool _shown = false;  // a phase was set once
  Phase _phase = Phase::off;
  bool _restoring = false;
};

}  // namespace kivo
