#pragma once

#include <QScrollArea>

#include "kit/animated_value.h"

namespace kivo {

// A vertical scroll area in the client's look: no frame, the window's background showing
// through, a thin rounded bar. The wheel and the keys (arrows, pages, Home, End) glide to
// their place over 220 ms instead of jumping.
class ScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int wheelStep = 96;  // pixels per notch of a wheel
  static constexpr int keyStep = 48;

  explicit ScrollArea(QWidget* parent = nullptr);

  // Glides by `pixels` from where the running glide is going.
  void glideBy(int pixels);
  void glideTo(int position);
  // Where the view is going (the present place when at rest).
  int destination() const;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  AnimatedValue _position;
};

}  // namespace kivo
