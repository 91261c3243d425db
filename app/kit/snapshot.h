#pragma once

#include <QPixmap>

class QWidget;

namespace kivo {

// Pictures of widgets for transitions, taken even before the widget was ever shown.
class Snapshot {
 public:
  static QPixmap of(QWidget& widget);
  // Lays out `widget` and everything in it now rather than on the next event loop turn.
  static void layOut(QWidget& widget);
};

}  // namespace kivo
