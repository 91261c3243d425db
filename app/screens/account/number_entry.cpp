/*
 * Builds the form for typing in an account number and redraws it from values its owner passes in.
 * Edits leave through `onChanged`, while the button and the field's second callback both lead to
 * `_onOpen`. The owner answers with present(), which writes the digits, the button's state and the
 * error back into the widgets.
 */
#include "screens/account/number_entry.h"

#include <QVBoxLayout>

#include "kit/big_button.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screens/number/grouped.h"
#include "screens/number/link_text.h"
#include "screens/number/number_field.h"
#include "theme/kv.h"

namespace kivo {

NumberEntry::NumberEntry(std::function<void(QString)> onChanged, std::function<void()> onOpen,
                         std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent),
      _onOpen(std::move(onOpen)),
      _field(new NumberField(std::move(onChanged), [this](const QString&) { _onOpen(); })),
      _open(new BigButton({}, {}, true, Kv::ink)),
      _cancel(new LinkText(QStringLiteral("Cancel"), std::move(onCancel), Kv::muted)),
      _error(new Text({}, Kv::body(12.5).withColor(Kv::rose).withHeight(1.4))) {
  _error->setWrap(true);
  _error->setAlignment(Qt::AlignHCenter);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* caption = new Text(QStringLiteral("YOUR ACCOUNT NUMBER"), Kv::cap());
  column->addWidget(caption);
  column->addSpacing(8);
  column->addWidget(_field);
  column->addSpacing(12);
  column->addWidget(_open);
  column->addSpacing(6);
  column->addWidget(_cancel, 0, Qt::AlignHCenter);
  column->addSpacing(2);
  column->addWidget(_error);
}

void NumberEntry::present(bool opening, bool requesting, const QString& digits,
                          const std::optional<QString>& error) {
  // The entry empties when it closes; the field follows.
  if (_field->digits() != digits) _field->field()->setText(grouped(digits));
  // Only the presence of an error marks the field; its words go to the text below.
  _field->setError(error.has_value());
  const bool ready = !requesting && digits.size() == digitCount;
  // Short of 15 digits, or during a request, the button gets an empty function in place of
  // `_onOpen`. With 14 digits it keeps its label and has nothing to run.
  _open->set(opening ? QStringLiteral("Opening") : QStringLiteral("Open the account"),
             ready ? _onOpen : std::function<void()>(), true, Kv::ink);
  _error->setText(error.value_or(QString()));
  _error->setVisible(error.has_value());
}

}  // namespace kivo
