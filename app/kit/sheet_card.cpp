#include "kit/sheet_card.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/card_painter.h"
#include "kit/navigator.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

namespace {

// The whole pixels of a box of `size` that lie inside its rounded corners: content clipped to
// them never covers the card's soft edge.
QRegion wholePixelsInside(QSize size, qreal radius) {
  const int w = size.width(), h = size.height();
  const int band = qCeil(radius);
  QRegion region(0, band, w, std::max(0, h - 2 * band));
  for (int y = 0; y < h; ++y) {
    if (y >= band && y < h - band) continue;
    // The row's edge farthest from the line through the corners' centres.
    const qreal dy = y < band ? radius - y : y + 1 - (h - radius);
    if (dy >= radius) continue;
    const qreal dx = std::sqrt(radius * radius - std::max<qreal>(dy, 0) * std::max<qreal>(dy, 0));
    const int left = qCeil(radius - dx);
    const int right = qFloor(w - radius + dx);
    if (right > left) region += QRect(left, y, right - left, 1);
  }
  return region;
}

// A sheet as a dialog with its heading as the title.
class AccessibleSheet : public QAccessibleWidget {
 public:
  explicit AccessibleSheet(SheetCard* card) : QAccessibleWidget(card, QAccessible::Dialog) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<const SheetCard*>(widget())->title();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.modal = true;
    return state;
  }
  // Read in its route's place under the navigator: the barrier it lies on is not read.
  QAccessibleInterface* parent() const override {
    if (Navigator* navigator = Navigator::of(widget()))
      return QAccessible::queryAccessibleInterface(navigator);
    return QAccessibleWidget::parent();
  }
};

}  // namespace

SheetCard::SheetCard(QWidget* content, qreal radius, QWidget& parent)
    : QWidget(&parent), _content(content), _radius(radius) {
  installAccessible<SheetCard, AccessibleSheet>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  content->installEventFilter(this);
}

QString SheetCard::title() const {
  for (const Text* words : _content->findChildren<Text*>()) {
    if (words->heading()) return words->text();
  }
  return {};
}

void SheetCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CardPainter{Kv::card, Kv::line, _radius}.paint(painter, QRectF(rect()));
}

bool SheetCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _content && event->type() == QEvent::Resize)
    _content->setMask(wholePixelsInside(_content->size(), _radius));
  return QWidget::eventFilter(watched, event);
}

}  // namespace kivo
