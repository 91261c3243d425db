/*
 * Sends made-up pointer events straight to a widget, so that it reacts as hovered or pressed while
 * the real cursor stays where it is.
 */
#include "gallery/states.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kivo::gallery {

void hover(QWidget& widget) {
  const QPointF centre = QRectF(widget.rect()).center();
  QEnterEvent enter(centre, widget.mapTo(widget.window(), centre), widget.mapToGlobal(centre));
  QApplication::sendEvent(&widget, &enter);
}

// No release follows, so the widget is left in the middle of a press.
void press(QWidget& widget) {
  hover(widget);
  const QPointF centre = QRectF(widget.rect()).center();
  QMouseEvent down(QEvent::MouseButtonPress, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &down);
}

}  // namespace kivo::gallery
