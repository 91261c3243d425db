/*
 * Places layout items left to right and starts a new line when the width runs out. One pass serves
 * both of Qt's questions: heightForWidth runs it without moving anything, and setGeometry runs it
 * again to place the items, so for a given width the height and the lines agree. The layout owns
 * its items until takeAt hands one over.
 */
#include "kit/flow_row.h"

#include <QWidget>
#include <algorithm>

namespace kivo {

FlowRow::FlowRow(QWidget* parent, int spacing, int lineSpacing)
    : QLayout(parent), _spacing(spacing), _lineSpacing(lineSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem* item) {
  _items.append(item);
}

QLayoutItem* FlowRow::takeAt(int index) {
  // Null for an empty list is what ends the destructor's loop.
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.takeAt(index);
}

int FlowRow::heightForWidth(int width) const {
  return _arrange(QRect(0, 0, width, 0), false);
}

QSize FlowRow::sizeHint() const {
  return minimumSize();
}

// At least as wide as the widest item; a line per item at worst.
QSize FlowRow::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _arrange(rect, true);
}

int FlowRow::_arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  // In a width of 100 with spacing 8, items 40, 40 and 30 wide get x 0, 48 and 96; 96 + 30 passes
  // 100, so the third one wraps.
  int x = area.x(), y = area.y(), lineHeight = 0;
  for (QLayoutItem* item : _items) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize size = item->sizeHint();
    // A new line when this item would cross the right edge (never for a line's first item).
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + _lineSpacing;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + _spacing;
    lineHeight = std::max(lineHeight, size.height());
  }
  const QMargins margins = contentsMargins();
  // The top margin is already in `y` through the area, so only the bottom one is added.
  return y + lineHeight - rect.y() + margins.bottom();
}

}  // namespace kivo
