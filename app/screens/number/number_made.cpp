/*
 * Builds the sheet that shows a new account number: heading, note, the number in a box, a copy
 * chip, the warning and the confirming button. The number is read from the engine once, while
 * building, so a later change there does not reach this sheet. Only the button writes back to the
 * engine.
 */
#include "screens/number/number_made.h"

#include <QVBoxLayout>

#include "engine/engine.h"
#include "kit/big_button.h"
#include "kit/card_box.h"
#include "kit/navigator.h"
#include "kit/text.h"
#include "screens/number/copy_chip.h"
#include "screens/number/grouped.h"
#include "screens/number/save_warning.h"
#include "theme/kv.h"

namespace kivo {

NumberMade::NumberMade(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  // With no number in the engine this is empty, and the box and the chip then get an empty text.
  const QString number = engine.number().value_or(QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 24, 22, 22);
  column->setSpacing(0);
  auto* heading =
      new Text(QStringLiteral("This is your account"), Kv::disp(700, 22).withSpacing(-0.4));
  heading->setHeading(true);
  column->addWidget(heading);
  column->addSpacing(8);
  auto* note = new Text(
      QStringLiteral("One number, made just now on this PC. It is all Kivo knows about you."),
      Kv::body(13).withHeight(1.45));
  note->setWrap(true);
  column->addWidget(note);
  column->addSpacing(18);

  auto* box = new CardBox(14);
  box->setFill(Kv::bg);
  auto* boxLine = new QVBoxLayout(box);
  boxLine->setContentsMargins(12, 16, 12, 16);
  auto* shown = new Text(grouped(number), Kv::disp(700, 26).withSpacing(1.5));
  shown->setAlignment(Qt::AlignCenter);
  shown->setSpokenAsDigits(true);
  boxLine->addWidget(shown);
  column->addWidget(box);
  column->addSpacing(12);

  // The chip gets the number as the engine holds it, not the grouped text above, so the display's
  // spaces stay out of the clipboard.
  _chip = new CopyChip(number);
  column->addWidget(_chip, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(new SaveWarning);
  column->addSpacing(18);

  _saved = new BigButton(
      QStringLiteral("I have saved it"),
      [this] {
        // The flag is cleared first and does not depend on the navigator: without one the sheet
        // stays, but the number still counts as saved.
        _engine.setFresh(false);
        if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
      },
      true, Kv::ink);
  column->addWidget(_saved);
}

}  // namespace kivo
