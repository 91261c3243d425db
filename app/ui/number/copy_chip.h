#pragma once

#include "kit/animated_color.h"
#include "kit/tap.h"

class QTimer;

namespace kivo {

// A small capsule that copies `number` to the clipboard and says "Copied" for a moment.
class CopyChip : public Tap {
  Q_OBJECT

 public:
  static constexpr int copiedMs = 1600;

  explicit CopyChip(QString number, QWidget* parent = nullptr);

  void setNumber(const QString& number) { _number = number; }
  bool copied() const { return _copied; }

  QSize sizeHint() const override;

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override { return height() / 2.0; }
  void paintEvent(QPaintEvent* event) override;

 private:
  void _copy();

  QString _number;
  bool _copied = false;
  QTimer* _reset;
  AnimatedColor _fill;
  AnimatedColor _outline;
};

}  // namespace kivo
