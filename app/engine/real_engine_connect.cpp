#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include "api/service_api.h"
#include "api/service_target.h"
#include "build_settings.h"
#include "data/locations.h"
#include "engine/engine_run.h"
#include "engine/real_engine.h"
#include "engine/wait.h"
#include "platform/elevation.h"

namespace kivo {

using namespace Qt::StringLiterals;

// GCC 12 may destroy a temporary twice when it is built inside a co_await expression: texts
// and arguments made on the spot are named before they are awaited on.

namespace {

const QHostAddress tunnelNameServerAnswer(u"10.64.0.1"_s);

// The reason in a refusal's parentheses: its error code, or the status when it gave none.
QString refusalReason(const ApiObject& answer) {
  const QString code = answer.value(u"error").toString();
  if (!code.isEmpty()) return code;
  return u"HTTP "_s + QString::number(answer.value(u"_status").toInt());
}

QString deviceRefusal(const ApiObject& answer) {
  const QString code = answer.value(u"error").toString();
  if (code == u"no_account") {
    return u"This account number is not known. Open Account to use another one."_s;
  }
  if (code == u"wait") return u"Too many tries from this network. Wait a little and try again."_s;
  return u"The account system refused the device ("_s + refusalReason(answer) + u")."_s;
}

// The service names one name server as a text; the daemon takes a list of them.
QJsonValue nameServers(const QJsonValue& dns) {
  return dns.isString() ? QJsonValue(QJsonArray{dns}) : dns;
}

// The daemon turns away an account that the machine's owner has not let use Kivo, saying what
// to do; the words after its "Permission denied: " are for the person.
std::optional<QString> channelRefusal(const QJsonObject& reply) {
  const QString error = reply.value(u"error").toString();
  const QString prefix = u"Permission denied: "_s;
  if (!error.startsWith(prefix) || error.size() == prefix.size()) return std::nullopt;
  QString text = error.mid(prefix.size());
  text[0] = text[0].toUpper();
  return text;
}

QString serviceHostName() {
  return QUrl(u"https://"_s + serviceTarget().host).host();
}

}  // namespace

QCoro::Task<> RealEngine::connect() {
  const EngineRun run = beginAttempt();
  const bool wasOff = _phase == Phase::off;
  _restoring = false;
  _tunnelIp.clear();
  _checks = 0;
  _message.reset();
  // Shown at once: the address read below may take the service's whole time-out.
  _phase = Phase::connecting;
  notify();
  if (wasOff) {
    const std::optional<Seen> seen = co_await readSeen();
    if (run.stale()) co_return;
    // An address from an earlier network is no address to compare with.
    if (seen) {
      _learnSeen(*seen);
    } else {
      _realIp.clear();
    }
  }
  co_await _bringUp(run);
}

QCoro::Task<> RealEngine::_bringUp(EngineRun run) {
  // Every step of this attempt works for the place chosen now, whatever changes meanwhile.
  const Place place = _place;

  const std::optional<QString> serviceFailure = co_await _ensureService(run);
  if (run.stale()) co_return;
  if (serviceFailure) {
    co_await _fail(*serviceFailure, run);
    co_return;
  }

  if (!_number) {
    const ErrorText made = co_await makeNumber();
    if (run.stale()) co_return;
    if (made) {
      co_await _fail(*made, run);
      co_return;
    }
  }

  // A lost connection comes back with the tunnel it had: while the firewall holds, the service
  // can only be reached through that tunnel.
  QByteArray requestText;
  if (_restoring && _lastTunnel && _lastTunnel->place == place) {
    requestText = _lastTunnel->request;
  } else {
    const QJsonValue pubkey = (co_await _ctl(u"pubkey"_s)).value(u"pubkey");
    if (run.stale()) co_return;
    if (!pubkey.isString()) {
      co_await _fail(u"The Kivo service did not answer."_s, run);
      co_return;
    }
    const QString devicePubkey = pubkey.toString();
    const std::optional<ApiObject> request = co_await _connectRequest(devicePubkey, place, run);
    if (run.stale() || !request) co_return;
    requestText = request->toJson();
  }

  const QJsonObject started = co_await _requestTunnel(requestText);
  if (run.stale()) co_return;
  const bool tunnelStarted = started.value(u"ok") == QJsonValue(true);
  // A tunnel the daemon refuses is asked of the service again at the next try.
  _lastTunnel.reset();
  if (tunnelStarted) _lastTunnel = LastTunnel{place, requestText};
  if (!tunnelStarted) {
    const QString reason = started.value(u"error").toString();
    const QString text = u"The tunnel could not start ("_s +
                         (reason.isEmpty() ? u"no reason given"_s : reason) + u")."_s;
    co_await _fail(text, run);
    co_return;
  }

  // When the tunnel never reports "on", the address test decides.
  for (int poll = 0; poll < _timings.startPolls; ++poll) {
    const QJsonObject status = co_await _ctl(u"status"_s);
    if (run.stale()) co_return;
    if (status.value(u"tunnel") == u"on"_s) break;
    co_await wait(_timings.statusPoll);
    if (run.stale()) co_return;
  }

  _phase = Phase::checking;
  notify();

  co_await _prove(place, _addressTries(place), run);
  if (run.stale()) co_return;
  if (_checks == 0) {
    co_await _fail(u"The tunnel started but your address did not change, so it was stopped."_s,
                   run);
    co_return;
  }
  // A restored connection proves at least what it proved before it was lost.
  if (_restoring && _checks < _provenChecks) {
    const QString noText;  // restoring shows its own
    co_await _fail(noText, run);
    co_return;
  }
  _proven();
}

QCoro::Task<> RealEngine::_prove(Place place, int addressTries, EngineRun run) {
  do {
    _reproveWanted = false;
    if (_checks != 0) {
      _checks = 0;
      notify();
    }
    const bool addressChanged = co_await _addressChanged(place, addressTries, run);
    if (run.stale() || !addressChanged) co_return;

    _message = _restingMessage();
    const bool lookupsInside = co_await _lookupsInside(place);
    if (run.stale()) co_return;
    if (lookupsInside) _checks = 2;
    notify();

    if (_checks == 2) {
      const bool reached = co_await _ipv6Reached();
      if (run.stale()) co_return;
      // IPv6 goes inside the free tunnel; a Pro tunnel must block it.
      if (reached == place.free) _checks = 3;
    }
  } while (_reproveWanted);
}

void RealEngine::_proven() {
  _restoring = false;
  _provenChecks = _checks;
  _message = _restingMessage();
  _phase = Phase::on;
  // What the proofs just held for is the state later changes are measured from.
  _watch.rebase();
  notify();
}

QCoro::Task<std::optional<ApiObject>> RealEngine::_connectRequest(QString pubkey, Place place,
                                                                  EngineRun run) {
  const QString number = _number.value_or(QString());
  const std::optional<ApiObject> device = co_await _registerDevice(pubkey);
  if (run.stale()) co_return std::nullopt;
  if (!device) {
    const QString text = unreachableMessage();
    co_await _fail(text, run);
    co_return std::nullopt;
  }
  if (device->value(u"_status").toInt() != 200) {
    const QString text = deviceRefusal(*device);
    co_await _fail(text, run);
    co_return std::nullopt;
  }

  if (place.free) {
    const QJsonObject server = device->value(u"server").toObject();
    _exits = _exitsOf(*device);
    const ApiObject request{{u"endpoint"_s, server.value(u"endpoint")},
                            {u"server_pubkey"_s, server.value(u"pubkey")},
                            {u"address4"_s, device->value(u"address4")},
                            {u"address6"_s, device->value(u"address6")},
                            {u"dns"_s, nameServers(device->value(u"dns"))}};
    co_return request;
  }

  const ApiObject proRequest{{u"number"_s, number},
                             {u"pubkey"_s, pubkey},
                             {u"country"_s, place.code},
                             {u"city"_s, place.city}};
  const std::optional<ApiObject> pro =
      co_await apiCall(u"POST"_s, u"/api/v1/pro/connect"_s, proRequest);
  if (run.stale()) co_return std::nullopt;
  if (!pro) {
    const QString text = unreachableMessage();
    co_await _fail(text, run);
    co_return std::nullopt;
  }
  if (pro->value(u"_status").toInt() != 200) {
    const QString code = pro->value(u"error").toString();
    if (code == u"pro_required") {
      // Shown at once; the saved choice stays until the account is refreshed.
      _pro = false;
      _place = freePlace();
      co_await _fail(u"This location needs Pro."_s, run);
    } else if (code == u"no_server") {
      const QString text =
          u"No server in "_s + place.city + u" is answering right now. Pick another city."_s;
      co_await _fail(text, run);
    } else {
      const QString text =
          u"The Pro location could not be reached ("_s + refusalReason(*pro) + u")."_s;
      co_await _fail(text, run);
    }
    co_return std::nullopt;
  }
  _exits.clear();
  const ApiObject request{{u"endpoint"_s, pro->value(u"endpoint")},
                          {u"server_pubkey"_s, pro->value(u"server_pubkey")},
                          {u"address4"_s, pro->value(u"address4")},
                          {u"address6"_s, u""_s},
                          {u"dns"_s, nameServers(pro->value(u"dns"))},
                          {u"private_key"_s, pro->value(u"private_key")}};
  co_return request;
}

QCoro::Task<QJsonObject> RealEngine::_requestTunnel(QByteArray request) {
  const QPointer<RealEngine> self(this);
  ++_tunnelRequests;
  const QJsonObject reply = co_await _ctl(u"connect"_s, request);
  if (self) --_tunnelRequests;
  co_return reply;
}

QCoro::Task<std::optional<ApiObject>> RealEngine::_registerDevice(QString pubkey) {
  const ApiObject registration{{u"number"_s, _number.value_or(QString())}, {u"pubkey"_s, pubkey}};
  co_return co_await apiCall(u"POST"_s, u"/api/v1/device"_s, registration);
}

QSet<QString> RealEngine::_exitsOf(const ApiObject& registration) {
  const QJsonObject server = registration.value(u"server").toObject();
  // A missing or empty exit is no address: it must never match a missing one.
  QSet<QString> exits;
  for (const QStringView exit : {u"exit4", u"exit6"}) {
    const QString address = server.value(exit).toString();
    if (!address.isEmpty()) exits.insert(address);
  }
  return exits;
}

int RealEngine::_addressTries(const Place& place) const {
  return place.free ? _timings.freeAddressTries : _timings.proAddressTries;
}

bool RealEngine::_throughTunnel(const Place& place, const ApiObject& me) const {
  const QString ip = me.value(u"ip").toString();
  // No address proves nothing.
  if (ip.isEmpty()) return false;
  if (place.free) return _exits.contains(ip);
  if (!_tunnelIp.isEmpty() && ip == _tunnelIp) return true;
  if (ip == _realIp) return false;
  // Without the address from before the tunnel, the place's country has to do.
  return !_realIp.isEmpty() || me.value(u"country").toString().toUpper() == place.code;
}

QCoro::Task<bool> RealEngine::_addressChanged(Place place, int tries, EngineRun run) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (!place.free && attempt == _timings.proNoticeTry) {
      _say(u"Setting up your Pro key on the network. The first time can take a few minutes."_s);
    }
    const std::optional<ApiObject> me = co_await apiCall(u"GET"_s, u"/api/me"_s);
    if (run.stale()) co_return false;
    if (me && _throughTunnel(place, *me)) {
      _tunnelIp = me->value(u"ip").toString();
      _checks = 1;
      notify();
      co_return true;
    }
    if (attempt + 1 == tries) break;
    co_await wait(_timings.addressRetry);
    if (run.stale()) co_return false;
  }
  co_return false;
}

QCoro::Task<bool> RealEngine::_lookupsInside(Place place) {
  if (place.free) {
    const QString probeHost = QString::fromUtf8(build::probeHost);
    const QList<QHostAddress> addresses =
        co_await _probe->lookup(probeHost, NetworkProbe::Family::any, _timings.lookupTimeout);
    co_return addresses.contains(tunnelNameServerAnswer);
  }
  const QString host = serviceHostName();
  const QList<QHostAddress> addresses =
      co_await _probe->lookup(host, NetworkProbe::Family::any, _timings.lookupTimeout);
  co_return !addresses.isEmpty();
}

QCoro::Task<bool> RealEngine::_ipv6Reached() {
  const QString host = serviceHostName();
  const QList<QHostAddress> addresses =
      co_await _probe->lookup(host, NetworkProbe::Family::ipv6, _timings.ipv6Timeout);
  if (addresses.isEmpty()) co_return false;
  co_return co_await _probe->reach(addresses.first(), 443, _timings.ipv6Timeout);
}

QCoro::Task<std::optional<QString>> RealEngine::_ensureService(EngineRun run) {
  const auto answers = [](const QJsonObject& reply) { return reply.contains(u"tunnel"); };
  QJsonObject status = co_await _ctl(u"status"_s);
  if (answers(status)) co_return std::nullopt;
  // The installer lets the account that asks for it in, so a refused one is asked too.
  const auto failure = [&status] {
    return channelRefusal(status).value_or(
        u"Kivo could not set up its service. Nothing was changed."_s);
  };
  // Bringing a connection back never asks the person for rights: the service may be
  // restarting, and the next try asks again.
  if (run.stale() || _restoring) co_return failure();

  _say(u"Windows will ask once to let Kivo set up its service."_s);
  const bool asked = co_await installDaemonElevated(_daemonPath);
  if (run.stale() || !asked) co_return failure();
  for (int poll = 0; poll < _timings.installPolls; ++poll) {
    status = co_await _ctl(u"status"_s);
    if (run.stale()) co_return failure();
    if (answers(status)) {
      _say(std::nullopt);
      co_return std::nullopt;
    }
    co_await wait(_timings.statusPoll);
    if (run.stale()) co_return failure();
  }
  co_return failure();
}

QCoro::Task<> RealEngine::_fail(QString text, EngineRun run) {
  if (_restoring) {
    // The connection is still wanted and traffic stays blocked: the next try follows.
    _checks = 0;
    _message = _restingMessage();
    _phase = Phase::connecting;
    notify();
    co_return;
  }
  // Never leave a half-built tunnel up.
  co_await _ctl(u"disconnect"_s);
  if (run.stale()) co_return;
  _checks = 0;
  _message = text;
  _phase = Phase::off;
  notify();
}

QCoro::Task<> RealEngine::disconnect() {
  const EngineRun run = beginAttempt();
  _restoring = false;
  _lastTunnel.reset();
  _message.reset();
  _phase = Phase::disconnecting;
  notify();
  // Whatever the daemon replies, the tunnel is taken as down; but a newer connect owns the
  // fields by then.
  co_await _ctl(u"disconnect"_s);
  if (run.stale()) co_return;
  // A connect request still with the daemon may bring its tunnel up after this one went.
  if (_tunnelRequests > 0) {
    while (_tunnelRequests > 0) {
      co_await wait(_timings.statusPoll);
      if (run.stale()) co_return;
    }
    co_await _ctl(u"disconnect"_s);
    if (run.stale()) co_return;
  }
  _checks = 0;
  _phase = Phase::off;
  notify();
  locate();
}

void RealEngine::select(const Place& place) {
  if (place == _place) return;
  _place = place;
  _saveSettings();
  notify();
  if (_phase != Phase::off) connect();
}

QCoro::Task<> RealEngine::locate() {
  if (_phase != Phase::off) co_return;
  // An answer that comes back after a connect or disconnect began may be of another network.
  const EngineRun run = joinAttempt();
  const std::optional<Seen> seen = co_await readSeen();
  if (run.stale() || !seen || _phase != Phase::off) co_return;
  _learnSeen(*seen);
  notify();
}

void RealEngine::_learnSeen(const Seen& seen) {
  _seen = seen;
  // The stand-in text for an address the service did not give is no address to compare with.
  _realIp = seen.ip == Seen::unknown().ip ? QString() : seen.ip;
}

}  // namespace kivo
