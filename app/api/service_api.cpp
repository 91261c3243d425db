#include "api/service_api.h"

#include <qcoro/qcorosignal.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimer>

#include "api/service_target.h"
#include "data/countries.h"

namespace kivo {

using namespace Qt::Literals::StringLiterals;

namespace {

// Far above any real answer: a broken or hostile server cannot make the client hold more.
constexpr qint64 maxBodyBytes = 1024 * 1024;

QNetworkRequest makeRequest(const QString& path) {
  const ServiceTarget target = serviceTarget();
  QNetworkRequest request(QUrl(u"https://"_s + target.host + path));
  request.setHeader(QNetworkRequest::UserAgentHeader, u"kivo-windows/1.0"_s);
  // Callers decide by the status; a redirect is an answer like any other.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // One request per connection gains nothing from HTTP/2.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  if (!target.extraAuthorities.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(target.extraAuthorities);
    request.setSslConfiguration(tls);
  }
  return request;
}

// Whether the reply ended without a whole HTTP answer. Qt also reports 4xx and 5xx statuses
// as errors, but those are answers.
bool transportFailed(const QNetworkReply& reply) {
  const QNetworkReply::NetworkError error = reply.error();
  return !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ||
         (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError) ||
         error == QNetworkReply::ProtocolFailure;
}

}  // namespace

QCoro::Task<std::optional<ApiObject>> apiCall(QString method, QString path,
                                              std::optional<ApiObject> body, ApiTimeouts timeouts) {
  QNetworkRequest request = makeRequest(path);
  QByteArray payload;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    payload = body->toJson();
  }

  // A client of its own, so nothing is shared with or reused by another call.
  QNetworkAccessManager client;
  QNetworkReply* reply = body ? client.sendCustomRequest(request, method.toLatin1(), payload)
                              : client.sendCustomRequest(request, method.toLatin1());
  bool givenUp = false;
  const auto giveUp = [&] {
    givenUp = true;
    reply->abort();
  };

  QTimer connectLimit;
  QTimer responseLimit;
  for (QTimer* limit : {&connectLimit, &responseLimit}) {
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);  // coarse timers may fire up to 5% early
  }
  QObject::connect(&connectLimit, &QTimer::timeout, reply, giveUp);
  QObject::connect(&responseLimit, &QTimer::timeout, reply, giveUp);
  QObject::connect(reply, &QNetworkReply::encrypted, &connectLimit, &QTimer::stop);
  QObject::connect(reply, &QNetworkReply::requestSent, &responseLimit, [&] {
    connectLimit.stop();
    responseLimit.start(timeouts.response);
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &responseLimit, [&] {
    responseLimit.stop();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBodyBytes) giveUp();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
    if (reply->bytesAvailable() > maxBodyBytes) giveUp();
  });
  connectLimit.start(timeouts.connect);

  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
  if (givenUp || transportFailed(*reply)) co_return std::nullopt;

  const QByteArray text = reply->readAll();
  std::optional<ApiObject> answer = text.isEmpty() ? ApiObject() : ApiObject::fromJson(text);
  if (answer) {
    answer->set(u"_status"_s, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
  }
  co_return answer;
}

QCoro::Task<std::optional<Seen>> readSeen() {
  const std::optional<ApiObject> reply = co_await apiCall(u"GET"_s, u"/api/me"_s);
  if (!reply) co_return std::nullopt;
  const QString code = reply->value(u"country").toString().toUpper();
  const std::optional<Country> country = findCountry(code);
  const QString city = reply->value(u"city").toString();
  const QString ip = reply->value(u"ip").toString();

  QStringList parts;
  for (const QString& part : {city, country ? country->name : code}) {
    if (!part.isEmpty()) parts.append(part);
  }
  const Seen unknown = Seen::unknown();
  co_return Seen{ip.isEmpty() ? unknown.ip : ip, parts.join(u", "_s),
                 country ? country->lat : unknown.lat, country ? country->lon : unknown.lon};
}

}  // namespace kivo
