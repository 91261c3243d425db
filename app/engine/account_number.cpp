#include "engine/account_number.h"

#include <QRegularExpression>

namespace kivo {

bool isAccountNumber(const QString& text) {
  // Anchored whole: a plain "$" would also match before a final line break.
  static const QRegularExpression fifteenDigits(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{15}")));
  return fifteenDigits.match(text).hasMatch();
}

}  // namespace kivo
