#include "kit/snapshot.h"

#include <QLayout>
#include <QWidget>

namespace kivo {

void Snapshot::layOut(QWidget& widget) {
  widget.ensurePolished();
  if (QLayout* layout = widget.layout()) layout->activate();
  // Parents come before their children in this list, so each is laid out in its final size.
  for (QWidget* child : widget.findChildren<QWidget*>()) {
    if (QLayout* layout = child->layout()) layout->activate();
  }
}

QPixmap Snapshot::of(QWidget& widget) {
  layOut(widget);
  return widget.grab();
}

}  // namespace kivo
