#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "kit/navigator.h"

namespace kivo {

// A bottom sheet over the current screen: a dimmed barrier that closes it when tapped, and
// a rounded card 10 pixels in from the window's edges, as high as its content.
class SheetRoute : public Route {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*()>;

  static const QColor barrier;
  static constexpr int inset = 10;
  static constexpr qreal radius = 22;

  explicit SheetRoute(Builder builder);

  bool opaque() const override { return false; }
  Motion entering() const override { return Motions::medium(); }
  Motion leaving() const override { return Motions::away(); }
  // The sheet's card (content inside), once shown.
  QWidget* card() const { return _card; }
  // The dialog alone: the barrier around it is not read, as the sheet's own controls and Escape
  // close it.
  QWidget* readable() const override { return _card ? _card.data() : view(); }

 protected:
  QWidget* makeView(QWidget& navigator) override;
  QPixmap picture(QPointF* at) override;
  void paintTransition(QPainter& painter, const QRectF& area, const QPixmap& below,
                       const QPixmap& moving, QPointF at, double t, bool forward) const override;

 private:
  class Layer;

  Builder _builder;
  QPointer<QWidget> _card;
};

// Shows `builder`'s content as a sheet above the current screen; completes with the value
// the sheet is popped with, or none when it was dismissed or the value is not a T.
template <typename T>
QCoro::Task<std::optional<T>> showSheet(QWidget* context, SheetRoute::Builder builder) {
  Navigator* navigator = Navigator::of(context);
  if (!navigator) co_return std::nullopt;
  const QVariant value =
      co_await navigator->pushForResult(std::make_unique<SheetRoute>(std::move(builder)));
  if (!value.isValid() || !value.canConvert<T>()) co_return std::nullopt;
  co_return value.value<T>();
}

}  // namespace kivo
