#include "support/engine/recorded_links.h"

#include "engine/wait.h"

namespace kivo::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The engine owns its links; a world that restarts its engine keeps them.
class SharedService : public ServiceApi {
 public:
  explicit SharedService(std::shared_ptr<RecordedService> target) : _target(std::move(target)) {}
  QCoro::Task<std::optional<ApiAnswer>> call(QString method, QString path,
                                             std::optional<ApiObject> body) override {
    return _target->call(std::move(method), std::move(path), std::move(body));
  }

 private:
  std::shared_ptr<RecordedService> _target;
};

// Forwards like SharedService, so the tunnel word and the command log outlive the engine that owns
// this link.
class SharedDaemon : public DaemonLink {
 public:
  explicit SharedDaemon(std::shared_ptr<RecordedDaemon> target) : _target(std::move(target)) {}
  QCoro::Task<QJsonObject> ctl(QString command, std::optional<QByteArray> input,
                               std::chrono::milliseconds timeout) override {
    return _target->ctl(std::move(command), std::move(input), timeout);
  }

 private:
  std::shared_ptr<RecordedDaemon> _target;
};

ApiAnswer ok(ApiObject body) {
  return {200, std::move(body)};
}

}  // namespace

QCoro::Task<std::optional<ApiAnswer>> RecordedService::call(QString method, QString path,
                                                            std::optional<ApiObject> body) {
  // Logged before the wait, so the list keeps the order in which calls were made, even when
  // several are pending.
  asked << method + u' ' + path;
  // Answered on the next turn of the event loop, as a real call is.
  co_await wait(0ms);
  // Looked up after the wait, so an answer changed in the meantime counts. The method plays no
  // part: GET and POST on one path get the same answer.
  const auto answer = answers.find(path);
  if (answer == answers.end()) co_return std::nullopt;
  co_return (*answer)(body);
}

QCoro::Task<QJsonObject> RecordedDaemon::ctl(QString command, std::optional<QByteArray>,
                                             std::chrono::milliseconds timeout) {
  asked << command;
  if (command == u"status"_s) {
    // Overlapping status calls are counted from here until their wait ends; the highest count
    // stays for a test to check.
    mostStatusesAtOnce = std::max(mostStatusesAtOnce, ++statusesNow);
    // Waits no longer than the caller allows. With a statusDelay of 200 ms and a timeout of 100
    // ms, it waits 100 ms and then gives the error; a delay equal to the timeout still gets the
    // status word.
    co_await wait(std::min(statusDelay, timeout));
    --statusesNow;
    if (statusDelay > timeout || tunnel.isEmpty()) co_return QJsonObject{{u"error"_s, u"ctl"_s}};
    co_return QJsonObject{{u"tunnel"_s, tunnel}};
  }
  co_await wait(0ms);
  if (command == u"pubkey"_s)
    co_return QJsonObject{{u"pubkey"_s, QLatin1String(EngineWorld::pubkey)}};
  if (command == u"connect"_s) {
    // A reply without a true "ok" leaves the tunnel word as it was, so a refused connect does not
    // look connected.
    if (connectReply.value(u"ok") == QJsonValue(true)) tunnel = u"on"_s;
    // A copy: GCC 12 moves from a member named in co_return.
    const QJsonObject reply = connectReply;
    co_return reply;
  }
  if (command == u"disconnect"_s) tunnel = u"off"_s;
  co_return QJsonObject{{u"ok"_s, true}};
}

RecordedWorld::RecordedWorld()
    : _serviceHeld(std::make_shared<RecordedService>()),
      _daemonHeld(std::make_shared<RecordedDaemon>()) {
  _service = _serviceHeld.get();
  _daemon = _daemonHeld.get();
  const auto account = [](const std::optional<ApiObject>&) {
    return ok({{u"number"_s, u"123456789012345"_s}});
  };
  _service->answers.insert(u"/api/v1/account"_s, account);
  _service->answers.insert(u"/api/account"_s, [](const std::optional<ApiObject>&) {
    return ok({{u"found"_s, true}, {u"plan"_s, u"Pro"_s}, {u"devices"_s, 1}});
  });
  _service->answers.insert(u"/api/v1/billing"_s, [](const std::optional<ApiObject>&) {
    return ok({{u"subscribed"_s, false}});
  });
  _service->answers.insert(u"/api/v1/device"_s, [](const std::optional<ApiObject>&) {
    const QJsonObject server{{u"endpoint"_s, u"192.0.2.1:51820"_s},
                             {u"pubkey"_s, QLatin1String(EngineWorld::pubkey)},
                             {u"exit4"_s, QLatin1String(exit4)},
                             {u"exit6"_s, u"2001:db8::10"_s}};
    return ok({{u"server"_s, server},
               {u"address4"_s, u"10.64.0.2/32"_s},
               {u"address6"_s, u"fd00::2/128"_s},
               {u"dns"_s, u"10.64.0.1"_s}});
  });
  // The endpoint's address is the same as proExit, but /api/me goes on reporting tunnelExit, which
  // starts as exit4, unless a test changes it.
  _service->answers.insert(u"/api/v1/pro/connect"_s, [](const std::optional<ApiObject>&) {
    return ok({{u"endpoint"_s, u"192.0.2.80:51820"_s},
               {u"server_pubkey"_s, QLatin1String(EngineWorld::pubkey)},
               {u"address4"_s, u"10.65.0.2/32"_s},
               {u"dns"_s, u"10.65.0.1"_s},
               {u"private_key"_s, QLatin1String(EngineWorld::pubkey)}});
  });
  // Evaluated on each request, so a later change to the tunnel word or to tunnelExit shows in the
  // next answer.
  _service->answers.insert(u"/api/me"_s, [this](const std::optional<ApiObject>&) {
    const bool through = _daemon->tunnel == u"on"_s;
    return ok(
        {{u"ip"_s, through ? tunnelExit : QString::fromLatin1(realIp)}, {u"country"_s, u"US"_s}});
  });
  _build();
}

// Replaces the default answer for good: the reported address no longer follows the tunnel, and
// restart() does not bring that back.
void RecordedWorld::serviceSees(std::optional<QString> ip, const QString& country) {
  if (!ip) {
    _service->answers.remove(u"/api/me"_s);
    return;
  }
  _service->answers.insert(u"/api/me"_s, [ip = *ip, country](const std::optional<ApiObject>&) {
    return ok({{u"ip"_s, ip}, {u"country"_s, country}});
  });
}

void RecordedWorld::restart() {
  // The old engine goes first; assigning the new one directly would have both alive over the same
  // folder for a moment.
  _engine.reset();
  _build();
}

void RecordedWorld::_build() {
  RealEngine::Links links{std::make_unique<SharedService>(_serviceHeld),
                          std::make_unique<SharedDaemon>(_daemonHeld)};
  _engine = std::make_unique<RealEngine>(u"kivod-recorded"_s, stateDir(), std::move(links));
  ConnectTimings quick;
  quick.statusPoll = 5ms;
  quick.addressRetry = 5ms;
  quick.freeAddressTries = 4;
  quick.proAddressTries = 4;
  quick.watchPeriod = 30ms;
  quick.heldPoll = 10ms;
  quick.heldNotice = 300ms;
  quick.startStatusTimeout = 100ms;
  _engine->setTimings(quick);
  // The service answers on both families; the free tunnel carries IPv6 to it.
  _probe =
      giveTunnelProbe(*_engine, {QHostAddress(u"192.0.2.50"_s), QHostAddress(u"2001:db8::50"_s)});
  // The network list is read afresh at each call, so networksChange() needs no further notice; the
  // sleep time stays at zero, so this world never reports a sleep.
  _engine->watch().setSources({[this] { return _networks; }, [] { return 0ms; }});
}

}  // namespace kivo::test
