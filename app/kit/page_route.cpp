#include "kit/page_route.h"

#include <QPainter>
#include <QWidget>

namespace kivo {

namespace {
constexpr qreal enterShift = 0.10;  // of the width, from the right
constexpr qreal coverShift = 0.08;  // of the width, to the left
}  // namespace

PageRoute::PageRoute(QWidget* page) : _page(page) {}

// A page that was never shown is still ours.
PageRoute::~PageRoute() {
  if (_page && !view()) delete _page;
}

QWidget* PageRoute::makeView(QWidget& navigator) {
  _page->setParent(&navigator);
  return _page;
}

void PageRoute::paintTransition(QPainter& painter, const QRectF& area, const QPixmap& below,
                                const QPixmap& moving, QPointF at, double t, bool forward) const {
  // The covered page follows the standard ease both ways; this page eases in on the way back.
  const double covered = Motions::standard().valueForProgress(t);
  const double shown = (forward ? Motions::standard() : Motions::easeInCubic()).valueForProgress(t);
  painter.save();
  painter.setOpacity(1.0 - covered);
  painter.drawPixmap(QPointF(-coverShift * area.width() * covered, 0), below);
  painter.setOpacity(shown);
  painter.drawPixmap(at + QPointF(enterShift * area.width() * (1.0 - shown), 0), moving);
  painter.restore();
}

std::unique_ptr<Route> slide(QWidget* page) {
  return std::make_unique<PageRoute>(page);
}

}  // namespace kivo
