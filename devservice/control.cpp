/*
 * Lets a test steer the service over HTTP and look at what it received. Requests under the control
 * prefix go to handle, which queues answers, changes the shared configuration and limiter, or
 * reports the last request. Service requests go to intercept, which records them and takes the
 * oldest queued answer, if there is one. The queue and the recorded request are the state that
 * joins the two paths, and both live in memory only.
 */
#include "control.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kivo::dev {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char prefix[] = "/_control/";

// Named answers, so a person can ask for them without spelling out a body.
std::optional<HttpResponse> preset(const QString& mode) {
  if (mode == u"empty"_s) return HttpResponse{.body = {}};
  if (mode == u"no_content"_s) return HttpResponse{.status = 204};
  if (mode == u"array"_s) return HttpResponse{.body = "[1,2,3]"};
  if (mode == u"html"_s) {
    return HttpResponse::html(502,
                              "<!doctype html><html><head><title>502 Bad Gateway</title>"
                              "</head><body><h1>Bad Gateway</h1></body></html>");
  }
  if (mode == u"slow"_s) return HttpResponse{.body = "{}", .delayMs = 3000};
  if (mode == u"hang"_s) return HttpResponse{.hang = true};
  // _queue turns this into unknown_mode.
  return std::nullopt;
}

}  // namespace

// Both are kept by reference: they must outlive this object, and whoever else holds them sees the
// changes.
Control::Control(ServiceConfig& config, RateLimiter& limiter)
    : _config(config), _limiter(limiter) {}

bool Control::handles(const HttpRequest& request) {
  return request.path.startsWith(prefix);
}

HttpResponse Control::handle(const HttpRequest& request) {
  const QByteArray what = request.path.mid(qstrlen(prefix));
  // Answered before the body is parsed, as a GET normally has none.
  if (what == "last" && request.method == "GET") return _last();
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
  // Checked ahead of the parse result, so a GET with an empty body gets 405 and not bad_json.
  if (request.method != "POST") return HttpResponse::error(405, "method_not_allowed");
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return HttpResponse::error(400, "bad_json");
  }
  if (what == "next") return _queue(document.object());
  if (what == "config") return _configure(document.object());
  return HttpResponse::error(404, "not_found");
}

std::optional<HttpResponse> Control::intercept(const HttpRequest& request) {
  // Recorded before the queue is looked at, so "last" also shows requests that got a queued
  // answer.
  _lastRequest = request;
  if (_next.isEmpty()) return std::nullopt;
  // Each queued answer serves one request, in the order queued.
  return _next.dequeue();
}

// {"mode": a preset} or any of {"status", "body", "body64", "contentType", "pad", "delayMs",
// "hang", "omitLength", "length"}; "pad" makes the body a JSON object of about that many bytes,
// "length" claims a Content-Length other than the body's.
HttpResponse Control::_queue(const QJsonObject& order) {
  HttpResponse answer{.body = "{}"};
  // The preset goes first and the other fields override it: {"mode": "html", "status": 503} sends
  // the same page with 503.
  if (order.contains(u"mode"_s)) {
    const std::optional<HttpResponse> named = preset(order.value(u"mode"_s).toString());
    if (!named) return HttpResponse::error(400, "unknown_mode");
    answer = *named;
  }
  answer.status = order.value(u"status"_s).toInt(answer.status);
  // An order refused here or above leaves the queue as it was.
  if (answer.status < 100 || answer.status > 999) return HttpResponse::error(400, "bad_status");
  if (order.contains(u"body"_s)) answer.body = order.value(u"body"_s).toString().toUtf8();
  // Wins over "body" and can carry bytes that are not valid text.
  if (order.contains(u"body64"_s)) {
    answer.body = QByteArray::fromBase64(order.value(u"body64"_s).toString().toLatin1());
  }
  if (order.contains(u"contentType"_s)) {
    answer.contentType = order.value(u"contentType"_s).toString().toLatin1();
  }
  const int pad = order.value(u"pad"_s).toInt();
  // Wins over both bodies. The wrapping adds 10 bytes, so a pad of 100 makes 110.
  if (pad > 0) answer.body = "{\"pad\":\"" + QByteArray(pad, 'x') + "\"}";
  answer.delayMs = order.value(u"delayMs"_s).toInt(answer.delayMs);
  answer.hang = order.value(u"hang"_s).toBool(answer.hang);
  // Length handling comes from the order alone: without these fields the length is sent and -1
  // claims no other.
  answer.sendLength = !order.value(u"omitLength"_s).toBool();
  answer.claimedLength = order.value(u"length"_s).toInteger(-1);
  _next.enqueue(answer);
  return HttpResponse::json(200, {{u"queued"_s, _next.size()}});
}

HttpResponse Control::_last() const {
  if (!_lastRequest) return HttpResponse::error(404, "no_request");
  // An array of pairs rather than an object, so order and repeated names survive.
  QJsonArray headers;
  for (const auto& [name, value] : _lastRequest->headers) {
    headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
  }
  return HttpResponse::json(200,
                            {{u"method"_s, QString::fromLatin1(_lastRequest->method)},
                             {u"path"_s, QString::fromLatin1(_lastRequest->path)},
                             {u"headers"_s, headers},
                             {u"body64"_s, QString::fromLatin1(_lastRequest->body.toBase64())}});
}

// Any of {"ip", "country", "city", "endpoint", "exit4", "exit6", "down", "closed", "rateLimit"}.
HttpResponse Control::_configure(const QJsonObject& changes) {
  // Absent fields keep their value; one that is present but not a string becomes empty.
  const auto text = [&](const QString& name, QString& field) {
    if (changes.contains(name)) field = changes.value(name).toString();
  };
  text(u"ip"_s, _config.ip);
  text(u"country"_s, _config.country);
  text(u"city"_s, _config.city);
  text(u"endpoint"_s, _config.endpoint);
  text(u"exit4"_s, _config.exit4);
  text(u"exit6"_s, _config.exit6);
  // The new list replaces the old one, so an empty array clears it.
  if (changes.contains(u"down"_s)) {
    _config.downPlaces.clear();
    for (const QJsonValue& place : changes.value(u"down"_s).toArray()) {
      _config.downPlaces.append(place.toString());
    }
  }
  // Anything but a boolean keeps the current value.
  _config.checkoutClosed = changes.value(u"closed"_s).toBool(_config.checkoutClosed);
  // A value that is not a number passes 0 to the limiter.
  if (changes.contains(u"rateLimit"_s)) _limiter.setLimit(changes.value(u"rateLimit"_s).toInt());
  return HttpResponse::json(200, {});
}

}  // namespace kivo::dev
