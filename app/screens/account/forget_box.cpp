#include "screens/account/forget_box.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/text.h"
#include "screens/number/link_text.h"
#include "theme/kv.h"

namespace kivo {

// _onYes is declared before _yes, so it is already filled when the link copies it.
ForgetBox::ForgetBox(std::function<void()> onYes, std::function<void()> onKeep, QWidget* parent)
    : CardBox(16, parent),
      _onYes(std::move(onYes)),
      _yes(new LinkText(QStringLiteral("Yes, take it off"), _onYes, Kv::rose)),
      _keep(new LinkText(QStringLiteral("Keep it"), std::move(onKeep), Kv::mint)) {
  setFill(Qt::transparent);
  setOutline(Kv::alpha(Kv::rose, 0.6));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 8);
  column->setSpacing(0);
  column->addWidget(new Text(QStringLiteral("Take the number off this PC?"), Kv::disp(700, 14)));
  column->addSpacing(6);
  auto* body = new Text(QStringLiteral("The account stays. You can open it again with the number, "
                                       "so make sure it is saved first."),
                        Kv::body(12.5).withHeight(1.45));
  body->setWrap(true);
  column->addWidget(body);
  column->addSpacing(6);
  auto* answers = new QHBoxLayout;
  answers->setSpacing(22);
  answers->addWidget(_yes);
  answers->addWidget(_keep);
  answers->addStretch(1);
  column->addLayout(answers);
}

// An empty function takes the link's action away, so repeated taps cannot ask for the removal
// twice; present(false) restores the stored callback.
void ForgetBox::present(bool forgetting) {
  _yes->setOnTap(forgetting ? std::function<void()>() : _onYes);
}

}  // namespace kivo
