#pragma once

#include <QSizeF>

class QPainter;

namespace kivo {

// The strike line over a text: drawn from its left end as far as `progress` (0..1) says,
// slightly rising, 4 pixels beyond the text on each side, just below the middle.
struct StrikePainter {
  double progress = 0;

  void paint(QPainter& painter, const QSizeF& size) const;
};

}  // namespace kivo
