/*
 * Runs a switch whose look follows its value, hover and lock state. A tap only calls the handler
 * with the opposite value; the knob moves once setValue is called, which also notifies assistive
 * tools. _restyle alone picks the animation targets.
 */
#include "kit/kv_switch.h"

#include <QAccessible>
#include <QPainter>

#include "kit/accessible_factory.h"
#include "kit/accessible_switch.h"
#include "kit/switch_painter.h"
#include "theme/kv.h"

namespace kivo {

KvSwitch::KvSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : Tap(parent),
      _value(value),
      _position(
          Motions::medium(), [this] { update(); }, value ? 1.0 : 0.0),
      _track(Motions::medium(), [this] { update(); }),
      _border(Motions::medium(), [this] { update(); }),
      _knob(Motions::medium(), [this] { update(); }),
      _lock(Motions::medium(), [this] { update(); }) {
  AccessibleSwitch::install();
  setFixedSize(sizeHint());
  setOnChanged(std::move(onChanged));
  _restyle();
  // The colours were given no starting value, so they take the targets _restyle has just set at
  // once, without a fade.
  for (AnimatedColor* color : {&_track, &_border, &_knob, &_lock}) color->jumpTo(color->target());
}

void KvSwitch::setValue(bool value) {
  if (value == _value) return;
  _value = value;
  _restyle();
  QAccessible::State changed;
  // In a state change event a flag marks what changed, not its new value, so it is true for
  // switching off as well.
  changed.checked = true;
  announce(this, changed);
}

void KvSwitch::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  if (!_onChanged) {
    setOnTap({});
  } else {
    setOnTap([this] {
      const auto onChanged = _onChanged;  // may replace itself
      onChanged(!_value);
    });
  }
  // The lock depends on whether there is a handler, which no animation tracks, so the repaint is
  // requested here.
  update();
}

QSize KvSwitch::sizeHint() const {
  return {static_cast<int>(SwitchPainter::width), static_cast<int>(SwitchPainter::height)};
}

void KvSwitch::onStateChanged() {
  _restyle();
}

void KvSwitch::_restyle() {
  _position.animateTo(_value ? 1.0 : 0.0);
  _track.animateTo(_value ? Kv::mint : Kv::raised);
  // The on state wins over hover: only a switch that is off changes its border under the pointer.
  _border.animateTo(_value ? Kv::mint : hovered() ? Kv::muted : Kv::line);
  _knob.animateTo(_value ? Kv::bg : Kv::ink);
  _lock.animateTo(_value ? Kv::mint : Kv::bg);
}

void KvSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const SwitchPainter look{_track.value(),    _border.value(), _knob.value(),
                           _position.value(), locked(),        _lock.value()};
  look.paint(painter, QPointF(0, 0));
}

}  // namespace kivo
