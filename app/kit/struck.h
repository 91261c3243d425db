#pragma once

#include <QWidget>

#include "kit/animated_value.h"

namespace kivo {

class Text;

// A text that can be struck through: the line draws from left to right (and retracts) over
// 700 ms while the text dims. Shown first as struck, it is struck at once. The control
// paints the text and the line itself; it is 4 pixels wider than the text on each side, for
// the line's ends.
class Struck : public QWidget {
  Q_OBJECT

 public:
  static constexpr int overhang = 4;

  // Takes ownership of `child`, whose text, style and colour it shows.
  Struck(Text* child, bool struck, QWidget* parent = nullptr);

  void setStruck(bool struck);
  bool struck() const { return _strike.target() > 0; }
  // How far the line is drawn now (0..1).
  double progress() const { return _strike.value(); }
  Text* child() const { return _child; }
  // The words as read out.
  QString spoken() const;
  // Where the text lies in the control.
  QRectF textBox() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _apply();

  Text* _child;  // kept hidden: this control paints it
  AnimatedValue _strike;
};

}  // namespace kivo
