#pragma once

#include <QWidget>

#include "kit/animated_value.h"

namespace kivo {

// One check of the tunnel under the address: a capsule with a check and its label. Hidden
// it is fully transparent but keeps its place; passed (`on`) it is tinted mint with a full
// size check, else outlined with a small muted one. Changes take 420 ms.
class ProofChip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int chipHeight = 28;

  explicit ProofChip(QWidget* parent = nullptr);

  void set(const QString& label, bool visible, bool on);
  const QString& label() const { return _label; }
  bool shown() const { return _visible; }
  bool on() const { return _on; }
  // As drawn now: 0 transparent … 1 opaque; 0 outlined … 1 passed.
  double opacity() const { return _opacity.value(); }
  double tick() const { return _tick.value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  bool _visible = false;
  bool _on = false;
  bool _set = false;  // set once: the first state shows at once
  AnimatedValue _opacity;
  AnimatedValue _tick;
};

}  // namespace kivo
