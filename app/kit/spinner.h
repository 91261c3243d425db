#pragma once

#include <QWidget>

#include "kit/frame_ticker.h"

namespace kivo {

// A small busy sign: an 18 × 18 gold ring with a dark dot just inside its top, turning
// clockwise once every 1100 ms while it is on screen.
class Spinner : public QWidget {
  Q_OBJECT

 public:
  static constexpr int side = 18;
  static constexpr int turnMs = 1100;

  explicit Spinner(QWidget* parent = nullptr);

  // The angle drawn now, in degrees clockwise from the top.
  double angle() const { return _angle; }
  bool turning() const { return _ticker.running(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double _angle = 0;
  FrameTicker _ticker;
};

}  // namespace kivo
