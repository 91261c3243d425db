#include "screens/number/number_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

#include "kit/digits_field.h"
#include "screens/number/group_digits.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal radius = 14;
TextStyle numberStyle() {
  return Kv::disp(600, 21).withSpacing(1.0);
}
}  // namespace

NumberField::NumberField(std::function<void(QString)> onChanged,
                         std::function<void(QString)> onSubmitted, bool error, QWidget* parent)
    : CardBox(radius, parent),
      _onChanged(std::move(onChanged)),
      _onSubmitted(std::move(onSubmitted)),
      _error(error),
      _field(new DigitsField(numberStyle(), QStringLiteral("000 000 000 000 000"),
                             Kv::alpha(Kv::muted, 0.45), this)) {
  setFixedHeight(fixedHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
  setFill(Kv::bg);
  _field->setValidator(new GroupDigits(_field));
  _field->setInputMethodHints(Qt::ImhDigitsOnly);
  _field->setAccessibleName(QStringLiteral("Account number"));
  _field->installEventFilter(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 0, 18, 0);
  row->addWidget(_field);
  // Regrouping sets a new text after every edit, which empties the line edit's own undo
  // history: the field keeps one of its own, a step per edit.
  connect(_field, &QLineEdit::textEdited, this, [this](const QString& text) {
    _edited = true;
    if (text == _shown) return;
    _undo.push_back(_shown);
    _redo.clear();
  });
  connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
    // A text set by the owner starts a new history, as in any line edit.
    if (!std::exchange(_edited, false) && !_stepping) {
      _undo.clear();
      _redo.clear();
    }
    _shown = text;
    if (_onChanged) _onChanged(digits());
  });
  connect(_field, &TextField::submitted, this, [this] {
    // The callback may close the screen that holds this field.
    const auto onSubmitted = _onSubmitted;
    if (onSubmitted) onSubmitted(digits());
  });
  _restyle();
}

QString NumberField::digits() const {
  return _field->text().remove(QLatin1Char(' '));
}

void NumberField::setError(bool error) {
  if (error == _error) return;
  _error = error;
  _restyle();
}

void NumberField::_restyle() {
  const QColor outline = _error ? Kv::rose : _field->hasFocus() ? Kv::mint : Kv::line;
  setOutline(outline, outlineWidth);
}

// A tap anywhere on the box gives the field the focus.
void NumberField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _field->setFocus(Qt::MouseFocusReason);
  CardBox::mousePressEvent(event);
}

// Moves one edit from `from` to `to`: an undo, or a redo.
void NumberField::_step(QStringList& from, QStringList& to) {
  if (from.isEmpty()) return;
  to.push_back(_shown);
  const QString text = from.takeLast();
  _stepping = true;
  _field->setText(text);
  _stepping = false;
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    _restyle();
  if (watched == _field && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo)) {
      _step(_undo, _redo);
      return true;
    }
    if (key->matches(QKeySequence::Redo)) {
      _step(_redo, _undo);
      return true;
    }
  }
  return CardBox::eventFilter(watched, event);
}

}  // namespace kivo
