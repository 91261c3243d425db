/*
 * Places a label under a button, in the coordinates of an overlay, and fades it in. The static
 * show measures and positions the widget, then starts the entry animation, whose steps repaint it.
 * The widget is larger than the visible box, and box() takes the same margins off again that show
 * added.
 */
#include "kit/tip_box.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "kit/card_painter.h"
#include "kit/navigator.h"
#include "kit/shadow.h"
#include "theme/kv.h"

namespace kivo {

namespace {

const Shadow tipShadow{QColor::fromRgba(0x66000000), QPointF(0, 3), 10};
constexpr qreal radius = 9;
constexpr qreal padX = 10;
constexpr qreal padY = 6;
constexpr qreal gap = 8;
constexpr qreal rise = 4;

TextStyle tipStyle() {
  return Kv::body(12.5).withWeight(600).withColor(Kv::ink);
}

}  // namespace

TipBox::TipBox(QWidget& overlay, QString label)
    : QWidget(&overlay), _label(std::move(label)), _entry(Motions::quick(), [this] { update(); }) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

TipBox* TipBox::show(QWidget& button, const QString& label) {
  QWidget* overlay = Navigator::of(&button);
  if (!overlay) overlay = button.window();
  if (!overlay || !button.isVisible() || button.size().isEmpty()) return nullptr;

  const QFontMetricsF metrics(tipStyle().font);
  const QSizeF size(std::ceil(metrics.horizontalAdvance(label) + 2 * padX),
                    std::ceil(metrics.height() + 2 * padY));
  const QPointF corner = button.mapTo(overlay, QPoint(0, 0));
  const qreal x = corner.x(), y = corner.y(), bw = button.width(), bh = button.height();
  const qreal overlayWidth = overlay->width();
  // Right of the middle the tip hangs from the button's right edge, else from its left.
  const qreal left = x + bw / 2 > overlayWidth / 2 ? x + bw - size.width() : x;
  const QRectF box(QPointF(left, y + bh + gap), size);

  // The overlay owns the tip as its parent.
  auto* tip = new TipBox(*overlay, label);
  // The extra room below holds the box at the start of its rise, when it is drawn 4 pixels lower.
  const QMargins room = tipShadow.margins() + QMargins(0, 0, 0, static_cast<int>(rise));
  tip->setGeometry(box.toAlignedRect().marginsAdded(room));
  tip->raise();
  // Qualified because the static show hides the inherited one.
  tip->QWidget::show();
  tip->_entry.animateTo(1.0);
  return tip;
}

QRectF TipBox::box() const {
  const QMargins room = tipShadow.margins();
  const QRectF inner =
      QRectF(geometry())
          .marginsRemoved(QMarginsF(room.left(), room.top(), room.right(), room.bottom() + rise));
  return inner;
}

void TipBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = _entry.value();
  painter.setOpacity(t);
  painter.translate(0, rise * (1.0 - t));
  // box() is in the overlay's coordinates, while painting needs the widget's own.
  const QRectF local = box().translated(-pos());
  tipShadow.paint(painter, local, radius);
  CardPainter{Kv::raised, Kv::line, radius}.paint(painter, local);
  const TextStyle style = tipStyle();
  painter.setFont(style.font);
  painter.setPen(style.color);
  painter.drawText(local, Qt::AlignCenter, _label);
}

}  // namespace kivo
