#pragma once

#include <QQueue>
#include <optional>

#include "http_request.h"
#include "http_response.h"
#include "rate_limiter.h"
#include "service_config.h"

namespace kivo::dev {

// The test surface under /_control/: line up odd answers for the next requests, read back the
// last request as it arrived, and change what the service reports.
class Control {
 public:
  Control(ServiceConfig& config, RateLimiter& limiter);

  static bool handles(const HttpRequest& request);
  HttpResponse handle(const HttpRequest& request);

  // Notes a service request and gives the answer lined up for it, if any.
  std::optional<HttpResponse> intercept(const HttpRequest& request);

 private:
  HttpResponse _queue(const QJsonObject& order);
  HttpResponse _last() const;
  HttpResponse _configure(const QJsonObject& changes);

  ServiceConfig& _config;
  RateLimiter& _limiter;
  QQueue<HttpResponse> _next;
  std::optional<HttpRequest> _lastRequest;
};

}  // namespace kivo::dev
