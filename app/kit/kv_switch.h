#pragma once

#include "kit/animated_color.h"
#include "kit/tap.h"

namespace kivo {

// The on/off switch. It shows `value` and reports taps as the opposite value; it keeps no
// value of its own. Without `onChanged` it is locked and shows a lock in its knob.
class KvSwitch : public Tap {
  Q_OBJECT

 public:
  KvSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const { return _value; }
  void setOnChanged(std::function<void(bool)> onChanged);
  bool locked() const { return !tappable(); }
  // The knob's place as drawn now: 0 left, 1 right.
  double knobPosition() const { return _position.value(); }

  QSize sizeHint() const override;

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override { return 14; }
  void paintEvent(QPaintEvent* event) override;

 private:
  void _restyle();

  bool _value;
  std::function<void(bool)> _onChanged;
  AnimatedValue _position;
  AnimatedColor _track;
  AnimatedColor _border;
  AnimatedColor _knob;
  AnimatedColor _lock;
};

}  // namespace kivo
