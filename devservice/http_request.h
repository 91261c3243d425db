#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>

namespace kivo::dev {

struct HttpRequest {
  QByteArray method;
  QByteArray path;                               // without the query
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, in the order sent
  QByteArray body;
  QHostAddress peer;

  QByteArray header(const QByteArray& lowerCaseName) const;
};

}  // namespace kivo::dev
