#include "gallery/states.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kivo::gallery {

void hover(QWidget& widget) {
  const QPointF centre = QRectF(widget.rect()).center();
  QEnterEvent enter(centre, widget.mapTo(widget.window(), centre), widget.mapToGlobal(centre));
  QApplication::sendEvent(&widget, &enter);
}

void press(QWidget& widget) {
  hover(widget);
  const QPointF centre = QRectF(widget.rect()).center();
  QMouseEvent down(QEvent::MouseButtonPress, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &down);
}

void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace kivo::gallery
