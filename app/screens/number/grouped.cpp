/*
 * Groups digits with a regular expression whose lookahead leaves no space at the end: "123456"
 * gives "123 456".
 */
#include "screens/number/grouped.h"

#include <QRegularExpression>

namespace kivo {

QString grouped(const QString& text) {
  static const QRegularExpression group(QStringLiteral("(\\d{3})(?=\\d)"));
  return QString(text).replace(group, QStringLiteral("\\1 "));
}

}  // namespace kivo
