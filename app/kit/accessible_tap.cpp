#include "kit/accessible_tap.h"

#include <algorithm>

#include "kit/accessible_factory.h"
#include "kit/glyph.h"
#include "kit/tap.h"
#include "kit/text.h"

namespace kivo {

AccessibleTap::AccessibleTap(Tap* tap, QAccessible::Role role) : QAccessibleWidget(tap, role) {}

void AccessibleTap::install() {
  installAccessible<Tap, AccessibleTap>();
}

Tap* AccessibleTap::tap() const {
  return static_cast<Tap*>(widget());
}

// The words shown inside the control, in their order, say what it is about ("New York",
// "United States · Free" on the location card); its label alone says what it does.
QString AccessibleTap::text(QAccessible::Text t) const {
  if (t != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
    return QAccessibleWidget::text(t);
  QList<const Text*> shown;
  for (const Text* words : widget()->findChildren<Text*>()) {
    if (words->isVisibleTo(widget()) && !words->text().isEmpty() &&
        words->text() != widget()->accessibleName())
      shown << words;
  }
  // In reading order: lines from the top, words on a line from the left.
  const auto at = [this](const Text* words) { return words->mapTo(widget(), QPoint()); };
  std::stable_sort(shown.begin(), shown.end(), [&at](const Text* a, const Text* b) {
    const QPoint pa = at(a), pb = at(b);
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  QStringList words;
  for (const Text* line : shown) words << line->text();
  for (const Glyph* glyph : widget()->findChildren<Glyph*>()) {
    if (glyph->isVisibleTo(widget()) && !glyph->spoken().isEmpty()) words << glyph->spoken();
  }
  return words.join(QStringLiteral(", "));
}

QAccessible::State AccessibleTap::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  if (!tap()->tappable()) {
    state.disabled = true;
    state.focusable = false;
  }
  return state;
}

QStringList AccessibleTap::actionNames() const {
  if (!tap()->tappable()) return {};
  return QStringList{mainAction()} + QAccessibleWidget::actionNames();
}

void AccessibleTap::doAction(const QString& action) {
  if (action == mainAction() || action == pressAction()) {
    tap()->press();
    return;
  }
  QAccessibleWidget::doAction(action);
}

}  // namespace kivo
