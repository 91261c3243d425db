#pragma once

#include "kit/animated_color.h"
#include "kit/fading_text.h"
#include "kit/tap.h"

namespace kivo {

// The wide main button, 52 high: filled (`solid`) or outlined in `color`. A new label
// cross-fades with the old one; without `onTap` it is inert (busy states).
class BigButton : public Tap {
  Q_OBJECT

 public:
  static constexpr int fixedHeight = 52;

  BigButton(QString label, std::function<void()> onTap, bool solid, QColor color,
            QWidget* parent = nullptr);

  // Everything a screen changes together when its state moves on.
  void set(const QString& label, std::function<void()> onTap, bool solid, const QColor& color);
  const QString& label() const { return _label.text(); }
  bool solid() const { return _solid; }
  QColor color() const { return _color; }

  QSize sizeHint() const override;

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override { return fixedHeight / 2.0; }
  void paintEvent(QPaintEvent* event) override;

 private:
  void _restyle();

  bool _solid;
  QColor _color;
  FadingText _label;
  AnimatedColor _fill;
  AnimatedColor _border;
  AnimatedColor _ink;
};

}  // namespace kivo
