#pragma once

#include <QPixmap>

class QWidget;

namespace kivo {

// Pictures of widgets for transitions, taken even before the widget was ever shown.
class Snapshot {
 public:
  static QPixmap of(QWidget& widget);
  // Only what the widget and its children draw, on transparency: for parts of a surface,
  // whose pictures must not carry a background of their own.
  static QPixmap bare(QWidget& widget);
  // Lays out `widget` and everything in it now rather than on the next event loop turn.
  static void layOut(QWidget& widget);
};

}  // namespace kivo
