#include "engine/connection_sequence.h"

#include <QJsonArray>

#include "data/locations.h"
#include "engine/engine.h"
#include "engine/wait.h"
#include "os/elevation.h"

namespace kivo {

using namespace Qt::StringLiterals;

// GCC 12 may destroy a temporary twice when it is built inside a co_await expression: texts
// and arguments made on the spot are named before they are awaited on.

namespace {

// The reason in a refusal's parentheses: its error code, or the status when it gave none.
QString refusalReason(const ApiAnswer& answer) {
  const QString code = answer.value(u"error").toString();
  if (!code.isEmpty()) return code;
  return u"HTTP "_s + QString::number(answer.status);
}

QString deviceRefusal(const ApiAnswer& answer) {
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

}  // namespace

QCoro::Task<std::optional<EngineRun>> ConnectionSequence::connect() {
  const EngineRun run = _core.attempts.begin();
  EngineState& state = _core.state;
  const bool wasOff = state.connection().phase == Phase::off;
  const bool held = state.connection().restoring;
  _held = held;
  _proof.forgetTunnel();
  // Shown at once: the address read below may take the service's whole time-out.
  state.enter(Phase::connecting);
  if (wasOff) {
    const std::optional<Seen> seen = co_await readSeen(*_core.api);
    if (run.stale()) co_return std::nullopt;
    // A failed read keeps the address learnt before, in doubt.
    if (seen) {
      state.setSeen(*seen);
      _proof.learnSeen(*seen);
    } else {
      _proof.doubtRealAddress();
    }
  }
  const bool up = co_await _bringUp(run, held);
  if (run.stale() || up || !held) co_return std::nullopt;
  co_return run;
}

QCoro::Task<bool> ConnectionSequence::_bringUp(EngineRun run, bool held) {
  EngineState& state = _core.state;
  // Every step of this attempt works for the place chosen now, whatever changes meanwhile.
  const Place place = state.choices().place;

  const std::optional<QString> serviceFailure = co_await _ensureService(run, held);
  if (run.stale()) co_return false;
  if (serviceFailure) {
    co_await _fail(*serviceFailure, run);
    co_return false;
  }

  if (!state.account().number) {
    const Engine::ErrorText made = co_await _core.engine.makeNumber();
    if (run.stale()) co_return false;
    if (made) {
      co_await _fail(*made, run);
      co_return false;
    }
  }

  const QJsonValue pubkey = (co_await _core.ctl(u"pubkey"_s)).value(u"pubkey");
  if (run.stale()) co_return false;
  if (!pubkey.isString()) {
    co_await _fail(u"The Kivo service did not answer."_s, run);
    co_return false;
  }
  const QString devicePubkey = pubkey.toString();
  const std::optional<ApiObject> request = co_await _connectRequest(devicePubkey, place, run);
  if (run.stale() || !request) co_return false;

  const QByteArray requestText = request->toJson();
  const QJsonObject started = co_await _requestTunnel(requestText);
  if (run.stale()) co_return false;
  if (started.value(u"ok") != QJsonValue(true)) {
    const QString reason = started.value(u"error").toString();
    const QString text = u"The tunnel could not start ("_s +
                         (reason.isEmpty() ? u"no reason given"_s : reason) + u")."_s;
    co_await _fail(text, run);
    co_return false;
  }

  // When the tunnel never reports "on", the address test decides.
  for (int poll = 0; poll < _core.timings.startPolls; ++poll) {
    const QJsonObject status = co_await _core.ctl(u"status"_s);
    if (run.stale()) co_return false;
    if (status.value(u"tunnel") == u"on"_s) break;
    co_await wait(_core.timings.statusPoll);
    if (run.stale()) co_return false;
  }

  state.enter(Phase::checking, state.connection().message);

  const int checks = co_await _proof.prove(place, _proof.addressTries(place), run);
  if (run.stale()) co_return false;
  if (checks == 0) {
    // The daemon holds the new connection now: failing it takes the tunnel down and gives the
    // network back, as for any connect.
    _held = false;
    co_await _fail(u"The tunnel started but your address did not change, so it was stopped."_s,
                   run);
    co_return false;
  }
  proven(checks);
  co_return true;
}

void ConnectionSequence::proven(int checks) {
  _proof.keepProven(checks);
  EngineState::Batch change(_core.state);
  _core.state.enter(Phase::on, std::nullopt);
  _core.state.countChecks(checks);
}

QCoro::Task<std::optional<ApiObject>> ConnectionSequence::_connectRequest(QString pubkey,
                                                                          Place place,
                                                                          EngineRun run) {
  const QString number = _core.state.account().number.value_or(QString());
  const std::optional<ApiAnswer> device = co_await registerDevice(_core, pubkey);
  if (run.stale()) co_return std::nullopt;
  if (!device) {
    const QString text = unreachableMessage();
    co_await _fail(text, run);
    co_return std::nullopt;
  }
  if (!device->ok()) {
    const QString text = deviceRefusal(*device);
    co_await _fail(text, run);
    co_return std::nullopt;
  }

  if (place.free) {
    const QJsonObject server = device->value(u"server").toObject();
    _proof.setExits(TunnelProof::exitsOf(*device));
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
  const std::optional<ApiAnswer> pro =
      co_await _core.api->post(u"/api/v1/pro/connect"_s, proRequest);
  if (run.stale()) co_return std::nullopt;
  if (!pro) {
    const QString text = unreachableMessage();
    co_await _fail(text, run);
    co_return std::nullopt;
  }
  if (!pro->ok()) {
    const QString code = pro->value(u"error").toString();
    if (code == u"pro_required") {
      // Shown at once; the saved choice stays until the account is refreshed.
      {
        EngineState::Batch change(_core.state);
        AccountView account = _core.state.account();
        account.plan.pro = false;
        _core.state.setAccount(std::move(account));
        Choices choices = _core.state.choices();
        choices.place = freePlace();
        _core.state.setChoices(std::move(choices));
      }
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
  _proof.setExits({});
  const ApiObject request{{u"endpoint"_s, pro->value(u"endpoint")},
                          {u"server_pubkey"_s, pro->value(u"server_pubkey")},
                          {u"address4"_s, pro->value(u"address4")},
                          {u"address6"_s, u""_s},
                          {u"dns"_s, nameServers(pro->value(u"dns"))},
                          {u"private_key"_s, pro->value(u"private_key")}};
  co_return request;
}

QCoro::Task<QJsonObject> ConnectionSequence::_requestTunnel(QByteArray request) {
  // Held by the run itself: the count outlives an engine destroyed meanwhile.
  const std::shared_ptr<int> requests = _tunnelRequests;
  ++*requests;
  const QJsonObject reply = co_await _core.ctl(u"connect"_s, request);
  --*requests;
  co_return reply;
}

QCoro::Task<std::optional<QString>> ConnectionSequence::_ensureService(EngineRun run, bool held) {
  const auto answers = [](const QJsonObject& reply) { return reply.contains(u"tunnel"); };
  QJsonObject status = co_await _core.ctl(u"status"_s);
  if (answers(status)) co_return std::nullopt;
  // The installer lets the account that asks for it in, so a refused one is asked too.
  const auto failure = [&status] {
    return channelRefusal(status).value_or(
        u"Kivo could not set up its service. Nothing was changed."_s);
  };
  // A connection the service holds never asks the person for rights: the service is there,
  // perhaps restarting.
  if (run.stale() || held) co_return failure();

  _core.state.say(u"Windows will ask once to let Kivo set up its service."_s);
  const bool asked = co_await installDaemonElevated(_core.daemonPath);
  if (run.stale() || !asked) co_return failure();
  for (int poll = 0; poll < _core.timings.installPolls; ++poll) {
    status = co_await _core.ctl(u"status"_s);
    if (run.stale()) co_return failure();
    if (answers(status)) {
      _core.state.say(std::nullopt);
      co_return std::nullopt;
    }
    co_await wait(_core.timings.statusPoll);
    if (run.stale()) co_return failure();
  }
  co_return failure();
}

QCoro::Task<> ConnectionSequence::_fail(QString text, EngineRun run) {
  if (_held) {
    // The daemon still holds the connection it had, and traffic stays blocked: only the
    // tunnel can reach the service, so no other place can be asked for.
    _core.state.hold(u"Blocked until the tunnel is back. Disconnect to change places."_s);
    co_return;
  }
  // Never leave a half-built tunnel up.
  co_await _core.ctl(u"disconnect"_s);
  if (run.stale()) co_return;
  _core.state.enter(Phase::off, text);
}

QCoro::Task<> ConnectionSequence::disconnect() {
  const EngineRun run = _core.attempts.begin();
  _held = false;
  _core.state.enter(Phase::disconnecting);
  // Whatever the daemon replies, the tunnel is taken as down; but a newer connect owns the
  // fields by then.
  co_await _core.ctl(u"disconnect"_s);
  if (run.stale()) co_return;
  // A connect request still with the daemon may bring its tunnel up after this one went.
  if (*_tunnelRequests > 0) {
    while (*_tunnelRequests > 0) {
      co_await wait(_core.timings.statusPoll);
      if (run.stale()) co_return;
    }
    co_await _core.ctl(u"disconnect"_s);
    if (run.stale()) co_return;
  }
  _core.state.enter(Phase::off);
  locate();
}

void ConnectionSequence::select(const Place& place) {
  if (place == _core.state.choices().place) return;
  Choices choices = _core.state.choices();
  choices.place = place;
  _core.state.setChoices(std::move(choices));
  _core.saveChoices();
  if (_core.state.connection().phase != Phase::off) _core.engine.connect();
}

QCoro::Task<> ConnectionSequence::locate() {
  if (_core.state.connection().phase != Phase::off) co_return;
  // An answer that comes back after a connect or disconnect began may be of another network.
  const EngineRun run = _core.attempts.join();
  const std::optional<Seen> seen = co_await readSeen(*_core.api);
  if (run.stale() || !seen || _core.state.connection().phase != Phase::off) co_return;
  _proof.learnSeen(*seen);
  _core.state.setSeen(*seen);
}

}  // namespace kivo
