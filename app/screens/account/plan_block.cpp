/*
 * Shows the account's plan as label and value lines, with one button below whose label and action
 * follow the plan. present() reads everything afresh from the engine, so it has to be called again
 * after a change there; the widgets hold no plan state of their own.
 */
#include "screens/account/plan_block.h"

#include <QVBoxLayout>

#include "engine/engine.h"
#include "kit/big_button.h"
#include "kit/text.h"
#include "screens/account/plan_line.h"
#include "theme/kv.h"

namespace kivo {

PlanBlock::PlanBlock(std::function<void()> onGetPro, std::function<void(bool)> onRenewal,
                     QWidget* parent)
    : QWidget(parent),
      _onGetPro(std::move(onGetPro)),
      _onRenewal(std::move(onRenewal)),
      _plan(new PlanLine(QStringLiteral("Plan"))),
      _until(new PlanLine({})),
      _devices(new PlanLine(QStringLiteral("Devices"))),
      _button(new BigButton({}, {}, true, Kv::gold)),
      _note(new Text(QStringLiteral("Stopping the renewal keeps Pro until the day already paid "
                                    "for."),
                     Kv::body(11.5).withColor(Kv::muted).withHeight(1.4))),
      _error(new Text({}, Kv::body(12.5).withColor(Kv::rose).withHeight(1.4))) {
  _note->setWrap(true);
  _note->setAlignment(Qt::AlignHCenter);
  _error->setWrap(true);
  _error->setAlignment(Qt::AlignHCenter);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_plan);
  column->addWidget(_until);
  column->addWidget(_devices);
  // Hidden parts take no room, nor does the space between them.
  _action = new QWidget;
  // The 16 above the button is a margin inside _action, so it disappears together with that
  // widget.
  auto* action = new QVBoxLayout(_action);
  action->setContentsMargins(0, 16, 0, 0);
  action->setSpacing(8);
  action->addWidget(_button);
  action->addWidget(_note);
  action->addWidget(_error);
  column->addWidget(_action);
}

void PlanBlock::present(const Engine& engine, const std::optional<QString>& error) {
  const bool pro = engine.pro();
  const std::optional<bool> renews = engine.renews();
  _plan->setValue(pro ? QStringLiteral("Pro") : QStringLiteral("Free"));
  _until->setVisible(pro);
  // An optional without a value equals neither true nor false, so an unknown renewal reads "Renews
  // on" here.
  _until->label()->setText(renews == false ? QStringLiteral("Pro ends on")
                                           : QStringLiteral("Renews on"));
  // Until the engine has a date, the line shows "checking" in its place.
  _until->setValue(engine.paidUntil().value_or(QStringLiteral("checking")));
  // The limit is 3 devices with Pro and 1 without, so two devices on Pro read "2 of 3".
  _devices->setValue(QStringLiteral("%1 of %2").arg(engine.devices()).arg(pro ? 3 : 1));

  // Without a word from the service about the renewal there is nothing to change.
  _button->setVisible(!pro || renews.has_value());
  if (!pro) {
    _button->set(QStringLiteral("Get Pro"), _onGetPro, true, Kv::gold);
  } else if (renews == true) {
    // The button's callback captures this and passes the state wanted, not the current one: false
    // stops a running renewal.
    _button->set(
        QStringLiteral("Stop the renewal"), [this] { _onRenewal(false); }, false, Kv::text);
  } else if (renews == false) {
    _button->set(
        QStringLiteral("Keep Pro going"), [this] { _onRenewal(true); }, true, Kv::gold);
  }
  _note->setVisible(pro && renews == true);
  _error->setText(error.value_or(QString()));
  _error->setVisible(error.has_value());
  // isHidden() reports each part's own flag. isVisible() would also be false while a parent is not
  // shown yet, and the whole group would then be hidden before the first show.
  _action->setVisible(!_button->isHidden() || !_note->isHidden() || !_error->isHidden());
}

}  // namespace kivo
