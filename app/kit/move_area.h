#pragma once

#include <QPoint>
#include <QWidget>

namespace kivo {

// A strip, 38 high, by which the borderless window is dragged: starting a drag on it calls
// the window hook `onDrag`.
class MoveArea : public QWidget {
  Q_OBJECT

 public:
  static constexpr int stripHeight = 38;

  explicit MoveArea(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool _pressed = false;
  QPoint _pressAt;
};

}  // namespace kivo
