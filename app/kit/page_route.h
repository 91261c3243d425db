#pragma once

#include <memory>

#include "kit/route.h"

namespace kivo {

// A full screen: opaque, entering from the right while the screen under it drifts left.
class PageRoute : public Route {
  Q_OBJECT

 public:
  // Takes ownership of `page`.
  explicit PageRoute(QWidget* page);
  ~PageRoute() override;

  bool opaque() const override { return true; }
  Motion entering() const override { return Motions::medium(); }
  Motion leaving() const override { return Motions::away(); }

 protected:
  QWidget* makeView(QWidget& navigator) override;
  void paintTransition(QPainter& painter, const QRectF& area, const QPixmap& below,
                       const QPixmap& moving, QPointF at, double t, bool forward) const override;

 private:
  QPointer<QWidget> _page;
};

// The route for every pushed screen.
std::unique_ptr<Route> slide(QWidget* page);

}  // namespace kivo
