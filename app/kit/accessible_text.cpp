/*
 * Answers assistive tools from the live Text widget: role, name and visibility are worked out from
 * it on each query, so nothing here needs refreshing when the text changes.
 */
#include "kit/accessible_text.h"

#include "kit/accessible_factory.h"
#include "kit/text.h"

namespace kivo {

AccessibleText::AccessibleText(Text* text) : QAccessibleWidget(text, QAccessible::StaticText) {}

void AccessibleText::install() {
  installAccessible<Text, AccessibleText>();
}

QAccessible::Role AccessibleText::role() const {
  return static_cast<const Text*>(widget())->heading() ? QAccessible::Heading
                                                       : QAccessible::StaticText;
}

QString AccessibleText::text(QAccessible::Text t) const {
  if (t == QAccessible::Name) return static_cast<const Text*>(widget())->spoken();
  return QAccessibleWidget::text(t);
}

QAccessible::State AccessibleText::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // The name comes from the override above, so a Text with nothing to speak counts as invisible
  // even while its widget is shown.
  if (text(QAccessible::Name).isEmpty()) state.invisible = true;
  return state;
}

}  // namespace kivo
