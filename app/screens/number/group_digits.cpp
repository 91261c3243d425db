#include "screens/number/group_digits.h"

#include <QRegularExpression>

#include "screens/number/grouped.h"

namespace kivo {

QString GroupDigits::format(const QString& text) {
  static const QRegularExpression notDigit(QStringLiteral("\\D"));
  return grouped(QString(text).remove(notDigit).left(maxDigits));
}

// The line edit takes the changed text and caret of an acceptable answer as the edit's result.
QValidator::State GroupDigits::validate(QString& input, int& pos) const {
  input = format(input);
  pos = static_cast<int>(input.size());
  return Acceptable;
}

}  // namespace kivo
