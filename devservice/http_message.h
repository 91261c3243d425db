#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>

namespace kivo::dev {

struct HttpRequest {
  QByteArray method;
  QByteArray path;                               // without the query
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, in the order sent
  QByteArray body{};
  QHostAddress peer;

  QByteArray header(const QByteArray& lowerCaseName) const;
};

struct HttpResponse {
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body{};
  bool sendLength = true;     // without it, closing the connection ends the body
  qint64 claimedLength = -1;  // a Content-Length other than the body's, to break off the body
  int delayMs = 0;            // wait this long before the status line
  bool hang = false;          // never answer

  static HttpResponse json(int status, const QJsonObject& object);
  static HttpResponse error(int status, const char* code);
  static HttpResponse html(int status, const QByteArray& page);
};

}  // namespace kivo::dev
