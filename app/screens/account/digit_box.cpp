#include "screens/account/digit_box.h"

#include <QVBoxLayout>

#include "kit/keyed_switcher.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

DigitBox::DigitBox(QWidget* parent)
    : CardBox(10, parent),
      _switcher(new KeyedSwitcher({KeyedSwitcher::Entry::slideUp, 0.6, Motions::medium()})) {
  setFill(Kv::raised);
  setOutline(Kv::divider);
  setFixedHeight(fixedHeight);
  setMinimumWidth(0);
  auto* inside = new QVBoxLayout(this);
  // The rising text is clipped a little inside the box's outline.
  inside->setContentsMargins(1, 1, 1, 1);
  inside->addWidget(_switcher);
}

void DigitBox::present(const QString& key, const QString& text, bool animate) {
  auto* child = qobject_cast<Text*>(_switcher->child());
  if (key == _switcher->key() && child && child->text() == text) return;
  // Dropping the shown child first makes the next one appear at once.
  if (!animate) _switcher->setChild({}, nullptr);
  auto* shown = new Text(text, Kv::disp(600, 17).withSpacing(0.5));
  shown->setAlignment(Qt::AlignCenter);
  shown->setSpokenAsDigits(true);
  _switcher->setChild(key, shown);
}

QString DigitBox::text() const {
  const auto* child = qobject_cast<const Text*>(_switcher->child());
  return child ? child->text() : QString();
}

}  // namespace kivo
