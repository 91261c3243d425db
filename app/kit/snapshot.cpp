#include "kit/snapshot.h"

#include <QLayout>
#include <QPixmap>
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

QPixmap Snapshot::bare(QWidget& widget) {
  layOut(widget);
  const qreal ratio = widget.devicePixelRatioF();
  QPixmap picture(widget.size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  return picture;
}

}  // namespace kivo
