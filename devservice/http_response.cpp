/*
 * Builds JSON, error and HTML responses; the fields not named here keep the defaults of the
 * struct.
 */
#include "http_response.h"

#include <QJsonDocument>

namespace kivo::dev {

HttpResponse HttpResponse::json(int status, const QJsonObject& object) {
  return {.status = status, .body = QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

HttpResponse HttpResponse::error(int status, const char* code) {
  // error(404, "not_found") sends {"error":"not_found"} with status 404.
  return json(status, {{QStringLiteral("error"), QString::fromLatin1(code)}});
}

HttpResponse HttpResponse::html(int status, const QByteArray& page) {
  return {.status = status, .contentType = "text/html; charset=utf-8", .body = page};
}

}  // namespace kivo::dev
