#pragma once

#include <QWidget>
#include <chrono>
#include <vector>

#include "kit/frame_ticker.h"
#include "model/place.h"

namespace kivo {

// A band of the Pro countries' flags moving left, one cycle every 40 seconds, drawn twice
// over so that it wraps without a jump. It moves only while it is on screen.
class FlagStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int bandHeight = 26;
  static constexpr int flagSize = 30;
  static constexpr int pitch = 38;  // from one flag's left edge to the next one's
  static constexpr int cycleMs = 40000;

  explicit FlagStrip(QWidget* parent = nullptr);

  // One place of each country with Pro places, in the catalogue's order of first appearance.
  static const std::vector<Place>& flags();
  // The left edge of flag i (0 .. 2n−1) at strip value v (0..1).
  static double leftOf(int i, double v);

  double value() const { return _value; }
  bool moving() const { return _ticker.running(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double _value = 0;
  std::chrono::milliseconds _moved{0};        // time the strip has moved, over every showing
  std::chrono::milliseconds _movedBefore{0};  // of it, before the present showing
  FrameTicker _ticker;
};

}  // namespace kivo
