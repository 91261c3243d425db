/*
 * Routes a request by its path to a JSON endpoint or a payment page. Endpoints that take a body
 * check its text members first, and those that count requests do so next, before looking up the
 * account. Checkout stores a token that the payment page looks up; paying there turns the account
 * Pro, which opens the Pro connection and raises the device limit. Private keys and tokens are
 * random, while a device's addresses come from a hash and stay the same.
 */
#include "service_api.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <optional>

namespace kivo::dev {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char payPrefix[] = "/pay/";

// The text members an endpoint needs, or the refusal when the body does not hold them.
struct Given {
  QStringList texts;
  std::optional<HttpResponse> refusal;
};

// Returns the values in the order of the names, so a caller's at(0) is the first one it asked for.
// A missing member counts as not being a string and gives 400. Empty strings pass, so content is
// left to the caller.
Given requireTexts(const HttpRequest& request, const QStringList& names) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return {{}, HttpResponse::error(400, "bad_json")};
  }
  Given result;
  for (const QString& name : names) {
    const QJsonValue value = document.object().value(name);
    if (!value.isString()) return {{}, HttpResponse::error(400, "bad_request")};
    result.texts.append(value.toString());
  }
  return result;
}

// An IPv4 peer that arrives on an IPv6 socket has a mapped address; writing it in plain IPv4 form
// gives a client the same rate limit key either way.
QString caller(const HttpRequest& request) {
  bool isV4 = false;
  const quint32 v4 = request.peer.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : request.peer.toString();
}

QString randomKey() {
  QByteArray key(32, Qt::Uninitialized);
  // The 32 bytes are filled as 8 words of 4, so the size must stay a multiple of 4 or the last
  // bytes stay unset.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
  return QString::fromLatin1(key.toBase64());
}

// Fixed per input, so a device keeps its addresses and a city its server key.
QByteArray digest(const QString& text) {
  return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

// The third part falls in 1 to 250 and the fourth in 2 to 251, which keeps clear of the DNS
// address handed out. Hash bytes 255 and 249 give 6 and 251.
QString address4(const QString& pubkey) {
  const QByteArray d = digest(pubkey);
  return u"10.64.%1.%2"_s.arg(quint8(d[0]) % 250 + 1).arg(quint8(d[1]) % 250 + 2);
}

QString address6(const QString& pubkey) {
  const QByteArray d = digest(pubkey);
  return u"fd6b:6976:6f00::%1"_s.arg(QString::fromLatin1(d.left(2).toHex()));
}

// Without the abort option stray characters would be skipped, and a damaged key could still decode
// to 32 bytes.
bool isPublicKey(const QString& text) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded && decoded.decoded.size() == 32;
}

const HttpResponse noAccount = HttpResponse::error(404, "no_account");
const HttpResponse tooMany = HttpResponse::error(429, "wait");

}  // namespace

ServiceApi::ServiceApi(ServiceConfig& config, Accounts& accounts, RateLimiter& limiter)
    : _config(config), _accounts(accounts), _limiter(limiter), _exitPeers(config.exitControl) {}

// Payment pages go first because their path ends in a token, which the table's exact comparison
// cannot match. In the table the path decides before the method: GET on the checkout path gives
// 405, an unknown path 404. A second row for the same path would never be reached.
HttpResponse ServiceApi::handle(const HttpRequest& request) {
  using Endpoint = HttpResponse (ServiceApi::*)(const HttpRequest&);
  struct Route {
    const char* method;
    const char* path;
    Endpoint endpoint;
  };
  static const Route routes[]{
      {"GET", "/api/me", &ServiceApi::_me},
      {"POST", "/api/v1/account", &ServiceApi::_newAccount},
      {"POST", "/api/account", &ServiceApi::_account},
      {"POST", "/api/v1/device", &ServiceApi::_device},
      {"POST", "/api/v1/pro/connect", &ServiceApi::_proConnect},
      {"POST", "/api/v1/billing", &ServiceApi::_billing},
      {"POST", "/api/v1/checkout", &ServiceApi::_checkout},
  };
  if (request.path.startsWith(payPrefix)) return _payPage(request);
  for (const Route& route : routes) {
    if (request.path != route.path) continue;
    if (request.method != route.method) return HttpResponse::error(405, "method_not_allowed");
    return (this->*route.endpoint)(request);
  }
  return HttpResponse::error(404, "not_found");
}

HttpResponse ServiceApi::_me(const HttpRequest& request) {
  return HttpResponse::json(200, {{u"ip"_s, _config.ip.isEmpty() ? caller(request) : _config.ip},
                                  {u"country"_s, _config.country},
                                  {u"city"_s, _config.city}});
}

HttpResponse ServiceApi::_newAccount(const HttpRequest& request) {
  if (!_limiter.allow(u"account_new"_s, caller(request))) return tooMany;
  return HttpResponse::json(200, {{u"number"_s, _accounts.create()}});
}

HttpResponse ServiceApi::_account(const HttpRequest& request) {
  const Given given = requireTexts(request, {u"number"_s});
  if (given.refusal) return *given.refusal;
  if (!_limiter.allow(u"account"_s, caller(request))) return tooMany;
  const Account* account = _accounts.find(given.texts.at(0));
  // An unknown number is a normal answer here, not the 404 that the other endpoints taking a
  // number give.
  if (!account) return HttpResponse::json(200, {{u"found"_s, false}});
  QJsonObject answer{{u"found"_s, true},
                     {u"plan"_s, account->pro ? u"Pro"_s : u"Free"_s},
                     {u"devices"_s, account->devices.size()}};
  if (account->pro) answer.insert(u"paidUntil"_s, account->paidUntil.toString(Qt::ISODate));
  return HttpResponse::json(200, answer);
}

HttpResponse ServiceApi::_device(const HttpRequest& request) {
  const Given given = requireTexts(request, {u"number"_s, u"pubkey"_s});
  if (given.refusal) return *given.refusal;
  if (!_limiter.allow(u"device"_s, caller(request))) return tooMany;
  Account* account = _accounts.find(given.texts.at(0));
  if (!account) return noAccount;
  const QString& pubkey = given.texts.at(1);
  if (!isPublicKey(pubkey)) return HttpResponse::error(400, "bad_pubkey");
  // A known key skips the limit, so a device can ask again when the account is full. A Free
  // account with 3 devices gets 403 for a fourth key.
  if (!account->devices.contains(pubkey)) {
    if (account->devices.size() >= (account->pro ? 10 : 3)) {
      return HttpResponse::error(403, "device_limit");
    }
    account->devices.append(pubkey);
    _accounts.changed();
  }
  // Runs for known keys too. On failure the key stays registered, so a retry takes no further
  // slot.
  if (!_exitPeers.admit(pubkey, {address4(pubkey) + u"/32"_s, address6(pubkey) + u"/128"_s})) {
    return HttpResponse::error(503, "no_server");
  }
  const QJsonObject server{{u"endpoint"_s, _config.endpoint},
                           {u"pubkey"_s, _config.serverPubkey},
                           {u"exit4"_s, _config.exit4},
                           {u"exit6"_s, _config.exit6}};
  return HttpResponse::json(200, {{u"server"_s, server},
                                  {u"address4"_s, address4(pubkey)},
                                  {u"address6"_s, address6(pubkey)},
                                  {u"dns"_s, u"10.64.0.1"_s}});
}

HttpResponse ServiceApi::_proConnect(const HttpRequest& request) {
  const Given given = requireTexts(request, {u"number"_s, u"pubkey"_s, u"country"_s, u"city"_s});
  if (given.refusal) return *given.refusal;
  // Uses the same kind as _device, so calls to both draw on one allowance.
  if (!_limiter.allow(u"device"_s, caller(request))) return tooMany;
  const Account* account = _accounts.find(given.texts.at(0));
  if (!account) return noAccount;
  if (!account->pro) return HttpResponse::error(403, "pro_required");
  const QString place = given.texts.at(2) + u'-' + given.texts.at(3);
  // Country DE and city Berlin make DE-Berlin, matched exactly against the places marked down. A
  // malformed place gets the same answer as one that is down.
  if (given.texts.at(2).size() != 2 || given.texts.at(3).isEmpty() ||
      _config.downPlaces.contains(place)) {
    return HttpResponse::error(503, "no_server");
  }
  // The exit is told the public half of this new key and the caller gets the private one; the
  // caller's own pubkey only settles the address.
  const QString privateKey = randomKey();
  // A Pro server is another server: the device has another address there.
  const QString address = address4(u"pro "_s + given.texts.at(1));
  // With a control socket set, a real exit is in use, and the device needs that exit's key for its
  // tunnel. Otherwise the key is a hash of the place, the same on each call.
  const bool lab = !_config.exitControl.isEmpty();
  if (!_exitPeers.admit(ExitPeers::publicKeyOf(privateKey), {address + u"/32"_s})) {
    return HttpResponse::error(503, "no_server");
  }
  return HttpResponse::json(
      200,
      {{u"endpoint"_s, _config.endpoint},
       {u"server_pubkey"_s,
        lab ? _config.serverPubkey : QString::fromLatin1(digest(u"server "_s + place).toBase64())},
       {u"address4"_s, address},
       {u"dns"_s, u"10.64.0.1"_s},
       {u"private_key"_s, privateKey}});
}

HttpResponse ServiceApi::_billing(const HttpRequest& request) {
  const Given given = requireTexts(request, {u"number"_s, u"action"_s});
  if (given.refusal) return *given.refusal;
  Account* account = _accounts.find(given.texts.at(0));
  if (!account) return noAccount;
  const QString& action = given.texts.at(1);
  if (action != u"status"_s && action != u"resume"_s && action != u"cancel"_s) {
    return HttpResponse::error(400, "bad_action");
  }
  // Without a subscription, resume and cancel change nothing. Cancelling only stops the renewal:
  // the plan and its paid date stay.
  if (account->subscribed && action != u"status"_s) {
    account->renews = action == u"resume"_s;
    _accounts.changed();
  }
  return HttpResponse::json(200, {{u"subscribed"_s, account->subscribed},
                                  {u"renews"_s, account->subscribed && account->renews}});
}

HttpResponse ServiceApi::_checkout(const HttpRequest& request) {
  const Given given = requireTexts(request, {u"number"_s, u"cycle"_s});
  if (given.refusal) return *given.refusal;
  if (!_limiter.allow(u"checkout"_s, caller(request))) return tooMany;
  const Account* account = _accounts.find(given.texts.at(0));
  if (!account) return noAccount;
  const QString& cycle = given.texts.at(1);
  if (cycle != u"monthly"_s && cycle != u"yearly"_s) return HttpResponse::error(400, "bad_cycle");
  if (account->pro) return HttpResponse::error(409, "already_pro");
  if (_config.checkoutClosed) return HttpResponse::error(503, "closed");
  // Hex makes the base64 text fit for a path, as base64 may hold a slash. The 32 digits cover its
  // first 16 characters, 96 random bits.
  const QString token = QString::fromLatin1(randomKey().toLatin1().toHex().left(32));
  _checkouts.insert(token, {given.texts.at(0), cycle});
  return HttpResponse::json(200, {{u"url"_s, _config.baseUrl + QLatin1String(payPrefix) + token}});
}

// What the payment company would show: one button that pays.
HttpResponse ServiceApi::_payPage(const HttpRequest& request) {
  const QString token = QString::fromLatin1(request.path.mid(qstrlen(payPrefix)));
  const auto found = _checkouts.constFind(token);
  if (found == _checkouts.cend()) {
    return HttpResponse::html(
        404, "<!doctype html><title>Kivo</title><p>This payment link is not valid.");
  }
  // Viewing leaves the token valid. The form names no action, so its button posts to this same
  // address.
  if (request.method == "GET") {
    return HttpResponse::html(
        200, "<!doctype html><title>Kivo Pro</title><h1>Kivo Pro, " + found->cycle.toUtf8() +
                 "</h1><p>Local test service: no money moves.</p><form method=post>"
                 "<button type=submit>Pay</button></form>");
  }
  if (request.method != "POST") return HttpResponse::error(405, "method_not_allowed");
  if (Account* account = _accounts.find(found->number)) {
    account->pro = true;
    const QDate today = QDate::currentDate();
    // addMonths keeps within the target month: 31 January gives the last day of February.
    account->paidUntil = found->cycle == u"yearly"_s ? today.addYears(1) : today.addMonths(1);
    account->subscribed = true;
    account->renews = true;
    _accounts.changed();
  }
  // A link pays once, and a later visit gets 404. The erase comes last because the entry is read
  // above.
  _checkouts.erase(found);
  return HttpResponse::html(
      200, "<!doctype html><title>Kivo Pro</title><p>Paid. You can go back to Kivo.");
}

}  // namespace kivo::dev
