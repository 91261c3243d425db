/*
 * Builds a capitalised title above a card and stacks the given items in the card, separated by
 * painted divider lines.
 */
#include "screens/settings/settings_group.h"

#include <QPainter>
#include <QVBoxLayout>

#include "kit/card_box.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

namespace {

constexpr int dividerInset = 16;  // the dividers stop short of the card's edges

// A 1-pixel divider line inside the card.
class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The inset is painted, not laid out: in a card 300 pixels wide the line covers 268, starting
    // at 16.
    painter.fillRect(rect().adjusted(dividerInset, 0, -dividerInset, 0), Kv::divider);
  }
};

}  // namespace

SettingsGroup::SettingsGroup(const QString& title, const std::vector<QWidget*>& items,
                             QWidget* parent)
    : QWidget(parent), _title(new Text(title.toUpper(), Kv::cap(Kv::mint))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(4, 0, 0, 0);
  titleRow->addWidget(_title);
  column->addLayout(titleRow);
  auto* card = new CardBox(16);
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(0, 2, 0, 2);
  inside->setSpacing(0);
  for (size_t i = 0; i < items.size(); ++i) {
    // A divider goes before each item but the first, so three items get two. Adding an item to the
    // card's layout also makes the card its parent, which is how ownership passes.
    if (i > 0) inside->addWidget(new Divider);
    inside->addWidget(items[i]);
  }
  column->addWidget(card);
}

}  // namespace kivo
