#pragma once

#include <QWidget>
#include <functional>

#include "kit/animated_value.h"

namespace kivo {

// The base of every pressable element: hover and press state, the hand cursor, a gentle
// press scale, and a tap callback. Without a callback it is disabled: no feedback, no taps.
// Content is drawn by a subclass, by a painter function, or by child widgets (which get
// the press scale too). Tab reaches an enabled one; Space or Enter then taps it, and a mint
// ring shows where the focus is.
class Tap : public QWidget {
  Q_OBJECT

 public:
  using Painter = std::function<void(QPainter& painter, const Tap& tap)>;

  explicit Tap(QWidget* parent = nullptr);
  Tap(std::function<void()> onTap, Painter painter, const QString& label,
      QWidget* parent = nullptr);
  ~Tap() override;

  void setOnTap(std::function<void()> onTap);
  void setPainter(Painter painter);
  void setLabel(const QString& label) { setAccessibleName(label); }

  bool tappable() const { return static_cast<bool>(_onTap); }
  // Taps it as a click would, for the keyboard and assistive tools; nothing when disabled.
  void press();
  bool hovered() const { return _hover && tappable(); }
  bool pressed() const { return _down; }
  // The press scale as drawn now (1 at rest).
  double scale() const { return _scale.value(); }

 signals:
  // Hovered or pressed changed.
  void stateChanged();

 protected:
  // Where subclasses restyle for a new state; runs before `stateChanged`.
  virtual void onStateChanged() {}
  // The corner radius of the keyboard focus ring, to match the control's shape.
  virtual qreal focusRadius() const { return 12; }

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class ScaleEffect;
  class FocusRing;

  void _setState(bool hover, bool down);
  void _applyScale();

  std::function<void()> _onTap;
  Painter _painter;
  bool _hover = false;
  bool _down = false;
  AnimatedValue _scale;
  ScaleEffect* _effect = nullptr;  // only while the content is scaled
  FocusRing* _ring = nullptr;      // only while focused from the keyboard
  bool _keyboardFocus = false;     // the last focus came from Tab or Backtab
};

}  // namespace kivo
