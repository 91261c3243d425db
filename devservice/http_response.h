#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace kivo::dev {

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
