/*
 * Answers the service's requests through one entry point, which picks a private endpoint by path.
 * Checkouts live only in memory, between the request that opens one and its payment, so a restart
 * drops open links.
 */
#pragma once

#include <QHash>
#include <QJsonObject>

#include "accounts.h"
#include "exit_peers.h"
#include "http_request.h"
#include "http_response.h"
#include "rate_limiter.h"
#include "service_config.h"

namespace kivo::dev {

// The service's endpoints and its payment pages.
class ServiceApi {
 public:
  ServiceApi(ServiceConfig& config, Accounts& accounts, RateLimiter& limiter);

  HttpResponse handle(const HttpRequest& request);

 private:
  struct Checkout {
    QString number;
    QString cycle;
  };

  HttpResponse _me(const HttpRequest& request);
  HttpResponse _newAccount(const HttpRequest& request);
  HttpResponse _account(const HttpRequest& request);
  HttpResponse _device(const HttpRequest& request);
  HttpResponse _proConnect(const HttpRequest& request);
  HttpResponse _billing(const HttpRequest& request);
  HttpResponse _checkout(const HttpRequest& request);
  HttpResponse _payPage(const HttpRequest& request);

  // Held by reference: the owner must keep all three alive longer than this object, and changes
  // made elsewhere show at the next request.
  ServiceConfig& _config;
  Accounts& _accounts;
  RateLimiter& _limiter;
  ExitPeers _exitPeers;
  QHash<QString, Checkout> _checkouts;  // by the token in the payment page's address
};

}  // namespace kivo::dev
