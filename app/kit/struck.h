#pragma once

#include <QPointer>
#include <QWidget>

#include "kit/animated_value.h"

namespace kivo {

class Text;

// A text that can be struck through: the line draws from left to right (and retracts) over
// 700 ms while the text dims. Shown first as struck, it is struck at once. The line reaches
// 4 pixels past the text on both sides, so it is drawn by a sibling above this control.
class Struck : public QWidget {
  Q_OBJECT

 public:
  static constexpr int overhang = 4;

  // Takes ownership of `child`.
  Struck(Text* child, bool struck, QWidget* parent = nullptr);
  ~Struck() override;

  void setStruck(bool struck);
  bool struck() const { return _strike.target() > 0; }
  // How far the line is drawn now (0..1).
  double progress() const { return _strike.value(); }
  Text* child() const { return _child; }
  // The widget that draws the line, in the parent.
  QWidget* line() const { return _line; }

 protected:
  bool event(QEvent* event) override;

 private:
  class Line;

  void _apply();
  void _placeLine();

  Text* _child;
  QPointer<QWidget> _line;  // a Line
  AnimatedValue _strike;
};

}  // namespace kivo
