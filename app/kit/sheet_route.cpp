/*
 * Shows a sheet as a layer that fills the navigator, with the card as its child, and paints the
 * sheet's transition from pictures. `makeView` builds both and settles the card's size before
 * anything is shown; afterwards the layer places the card again on each resize or layout request.
 * The transition moves only the card's picture, while the barrier is painted afresh and fades in
 * place.
 */
#include "kit/sheet_route.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/sheet_card.h"
#include "kit/snapshot.h"
#include "theme/kv.h"

namespace kivo {

namespace {

constexpr qreal rise = 0.18;  // of the window's height, from below

}  // namespace

// Alpha comes first: 0x8C is 140 of 255, so black at about 55%.
const QColor SheetRoute::barrier = QColor::fromRgba(0x8C000000);

// Fills the navigator: the barrier, and the card at the bottom.
class SheetRoute::Layer : public QWidget {
 public:
  Layer(QWidget& navigator, SheetRoute& route) : QWidget(&navigator), _route(route) {}

  // In a layer of 400 × 800 a card 300 high gets a width of 380 and its top at 800 - 10 - 300 =
  // 490.
  void placeCard() {
    QWidget* card = _route._card;
    if (!card) return;
    const int width = this->width() - 2 * inset;
    const int height =
        card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    card->setGeometry(inset, this->height() - inset - height, width, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), barrier);
  }
  void resizeEvent(QResizeEvent*) override { placeCard(); }
  bool event(QEvent* event) override {
    // No layout manages the card, so a change in its size hint arrives here as a request to its
    // parent.
    if (event->type() == QEvent::LayoutRequest) placeCard();
    return QWidget::event(event);
  }
  // A tap on the barrier dismisses the sheet.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !_route._card) return;
    if (_route._card->geometry().contains(event->position().toPoint())) return;
    // Only the top route may be popped by the tap, or it could close another one.
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->top() == &_route)
      navigator->maybePop();
  }
  // An ignored press would pass to the parent, and the release would follow it there.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  SheetRoute& _route;
};

SheetRoute::SheetRoute(Builder builder) : _builder(std::move(builder)) {}

QWidget* SheetRoute::makeView(QWidget& navigator) {
  auto* layer = new Layer(navigator, *this);
  QWidget* content = _builder ? _builder() : new QWidget;
  _card = new SheetCard(content, radius, *layer);
  // The focus given to the sheet goes into its card: assistive tools then read the dialog.
  layer->setFocusProxy(_card);
  // The order matters: `placeCard` reads the layer's size and the card's laid out height. It is
  // called directly because a hidden widget gets no resize event until it is shown.
  layer->setGeometry(navigator.rect());
  Snapshot::layOut(*_card);
  layer->placeCard();
  return layer;
}

// Pictures the card without the barrier, placed first so that its size and `at` are current.
QPixmap SheetRoute::picture(QPointF* at) {
  if (!_card) return Route::picture(at);
  if (auto* layer = dynamic_cast<Layer*>(view())) layer->placeCard();
  *at = _card->pos();
  return Snapshot::of(*_card);
}

void SheetRoute::paintTransition(QPainter& painter, const QRectF& area, const QPixmap& below,
                                 const QPixmap& moving, QPointF at, double t, bool forward) const {
  const double shown = (forward ? Motions::standard() : Motions::easeInCubic()).valueForProgress(t);
  painter.save();
  painter.drawPixmap(QPointF(0, 0), below);
  painter.setOpacity(shown);
  painter.fillRect(area, barrier);
  // Halfway (`shown` 0.5) in an area 800 high, the card is 0.18 * 800 * 0.5 = 72 pixels below its
  // place.
  painter.drawPixmap(at + QPointF(0, rise * area.height() * (1.0 - shown)), moving);
  painter.restore();
}

}  // namespace kivo
