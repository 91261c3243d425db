/*
 * Looks up request headers and builds the JSON, error and HTML responses, leaving length, delay
 * and hang at their defaults.
 */
#include "http_message.h"

#include <QJsonDocument>

namespace kivo::dev {

QByteArray HttpRequest::header(const QByteArray& lowerCaseName) const {
  for (const auto& [name, value] : headers) {
    // Names are compared byte for byte and the first match wins; a missing header and an empty one
    // both give empty bytes.
    if (name == lowerCaseName) return value;
  }
  return {};
}

HttpResponse HttpResponse::json(int status, const QJsonObject& object) {
  return {.status = status, .body = QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

HttpResponse HttpResponse::error(int status, const char* code) {
  return json(status, {{QStringLiteral("error"), QString::fromLatin1(code)}});
}

HttpResponse HttpResponse::html(int status, const QByteArray& page) {
  return {.status = status, .contentType = "text/html; charset=utf-8", .body = page};
}

}  // namespace kivo::dev
