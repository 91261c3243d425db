/*
 * Turns a method, a path and an optional object into one HTTPS exchange, and its reply into a
 * status with ordered members. `get` and `post` go through the virtual `call`, which
 * `HttpsServiceApi` hands to `apiCall`, so another `ServiceApi` can answer instead. `readSeen`
 * builds on `get` to describe where the PC appears to be.
 */
#include "api/service_api.h"

#include <qcoro/qcorosignal.h>
#include <QSslCertificate>
#include <QStringList>

#include "api/curl_library.h"
#include "api/http_exchange.h"
#include "api/service_target.h"
#include "data/countries.h"

namespace kivo {

using namespace Qt::Literals::StringLiterals;

namespace {

HttpExchange::Request makeRequest(const QString& method, const QString& path,
                                  const std::optional<ApiObject>& body, ApiTimeouts timeouts) {
  const ServiceTarget target = serviceTarget();
  HttpExchange::Request request;
  request.method = method.toLatin1();
  request.url = (u"https://"_s + target.host + path).toUtf8();
  request.userAgent = "kivo-windows/1.0";
  if (body) request.jsonBody = body->toJson();
  for (const QSslCertificate& authority : target.extraAuthorities) {
    request.extraAuthorities += authority.toPem();
  }
  request.timeouts = timeouts;
  return request;
}

}  // namespace

// Parameters are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<std::optional<ApiAnswer>> apiCall(QString method, QString path,
                                              std::optional<ApiObject> body, ApiTimeouts timeouts) {
  // A connection of its own, so nothing is shared with or reused by another call.
  HttpExchange exchange(makeRequest(method, path, body, timeouts));
  // Setup can fail inside the constructor: the exchange is then already finished, without a
  // response.
  if (!exchange.isFinished()) co_await qCoro(&exchange, &HttpExchange::finished);
  const std::optional<HttpExchange::Response>& response = exchange.response();
  if (!response) co_return std::nullopt;

  // An empty body counts as an object without members, so a bare status still reaches the caller;
  // any other body that does not parse loses the status too.
  std::optional<ApiObject> members =
      response->body.isEmpty() ? ApiObject() : ApiObject::fromJson(response->body);
  if (!members) co_return std::nullopt;
  co_return ApiAnswer{response->status, std::move(*members)};
}

QCoro::Task<std::optional<ApiAnswer>> ServiceApi::get(QString path) {
  return call(u"GET"_s, std::move(path), std::nullopt);
}

QCoro::Task<std::optional<ApiAnswer>> ServiceApi::post(QString path,
                                                       std::optional<ApiObject> body) {
  return call(u"POST"_s, std::move(path), std::move(body));
}

QCoro::Task<std::optional<ApiAnswer>> HttpsServiceApi::call(QString method, QString path,
                                                            std::optional<ApiObject> body) {
  return apiCall(std::move(method), std::move(path), std::move(body));
}

void prepareApiCalls() {
  CurlLibrary::loaded();
}

// `api` is held by reference and must outlive the task. The status is not looked at; missing
// members read as empty text.
QCoro::Task<std::optional<Seen>> readSeen(ServiceApi& api) {
  const std::optional<ApiAnswer> reply = co_await api.get(u"/api/me"_s);
  if (!reply) co_return std::nullopt;
  const QString code = reply->value(u"country").toString().toUpper();
  const std::optional<Country> country = findCountry(code);
  const QString city = reply->value(u"city").toString();
  const QString ip = reply->value(u"ip").toString();

  QStringList parts;
  // City "Oslo" with code "no" gives "Oslo, Norway" if the country is found, else "Oslo, NO"; an
  // empty part leaves no stray comma.
  for (const QString& part : {city, country ? country->name : code}) {
    if (!part.isEmpty()) parts.append(part);
  }
  const Seen unknown = Seen::unknown();
  co_return Seen{ip.isEmpty() ? unknown.ip : ip, parts.join(u", "_s),
                 country ? country->lat : unknown.lat, country ? country->lon : unknown.lon};
}

}  // namespace kivo
