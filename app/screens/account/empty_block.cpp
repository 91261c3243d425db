#include "screens/account/empty_block.h"

#include <QVBoxLayout>

#include "kit/big_button.h"
#include "kit/card_box.h"
#include "kit/text.h"
#include "screens/number/link_text.h"
#include "theme/kv.h"

namespace kivo {

EmptyBlock::EmptyBlock(std::function<void()> onMake, std::function<void()> onHaveNumber,
                       QWidget* parent)
    : QWidget(parent),
      _onMake(std::move(onMake)),
      _make(new BigButton({}, {}, true, Kv::ink)),
      _haveNumber(new LinkText(QStringLiteral("I already have a number"), std::move(onHaveNumber),
                               Kv::mint)),
      _error(new Text({}, Kv::body(12.5).withColor(Kv::rose).withHeight(1.4))) {
  _error->setWrap(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* card = new CardBox(16);
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(20, 20, 20, 14);
  inside->setSpacing(0);
  inside->addWidget(new Text(QStringLiteral("No account on this PC yet"), Kv::disp(700, 17)));
  inside->addSpacing(8);
  auto* note = new Text(QStringLiteral("Your account is one 15 digit number. It is made the first "
                                       "time you connect, or now. Nothing else is asked."),
                        Kv::body(13).withHeight(1.45));
  note->setWrap(true);
  inside->addWidget(note);
  inside->addSpacing(18);
  inside->addWidget(_make);
  inside->addSpacing(8);
  inside->addWidget(_haveNumber, 0, Qt::AlignHCenter);
  column->addWidget(card);
  column->addWidget(_error);
}

void EmptyBlock::present(bool making, bool requesting, bool entering,
                         const std::optional<QString>& note) {
  // The label follows `making`, the callback `requesting`. While a number is being opened (false,
  // true) the button still reads "Make my number" but has nothing to call.
  _make->set(making ? QStringLiteral("Making your number") : QStringLiteral("Make my number"),
             requesting ? std::function<void()>() : _onMake, true, Kv::ink);
  // With the entry already open the link would lead nowhere new.
  _haveNumber->setVisible(!entering);
  _error->setText(note.value_or(QString()));
  // Hidden rather than just emptied, so that the layout keeps no room for it.
  _error->setVisible(note.has_value());
}

}  // namespace kivo
