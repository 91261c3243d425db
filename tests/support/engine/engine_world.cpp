#include "support/engine/engine_world.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include "api/service_target.h"
#include "build_settings.h"
#include "data/locations.h"
#include "engine/wait.h"
#include "support/event_loop.h"
#include "support/fake_program.h"
#include "support/test_files.h"

namespace kivo::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Answers like `kivod ctl`: status only once "installed", a tunnel that is "on" while the
// file "tunnel" exists and "restoring" while only the connection's file "held" does, any
// command's reply replaced by a file "reply.<command>", the command held back for the seconds
// in a file "hold.<command>" before it takes effect, and the output held open for the seconds
// in a file "delay.<command>" after the command took effect.
constexpr char daemonScript[] = R"sh(d=$(dirname "$0")
echo "$2" >> "$d/calls"
if [ -f "$d/hold.$2" ]; then sleep "$(cat "$d/hold.$2")"; fi
if [ -f "$d/reply.$2" ]; then cat "$d/reply.$2"; exit 0; fi
case "$2" in
  status)
    [ -f "$d/installed" ] || { echo '{"error":"pipe"}'; exit 1; }
    if [ -f "$d/tunnel" ]; then echo '{"tunnel":"on"}'
    elif [ -f "$d/held" ]; then echo '{"tunnel":"restoring"}'
    else echo '{"tunnel":"off"}'; fi ;;
  pubkey) echo '{"pubkey":"%1"}' ;;
  connect) cat > "$d/request"; touch "$d/held" "$d/tunnel"; echo '{"ok":true}' ;;
  disconnect) rm -f "$d/tunnel" "$d/held"; echo '{"ok":true}' ;;
esac
if [ -f "$d/delay.$2" ]; then sleep "$(cat "$d/delay.$2")"; fi)sh";

}  // namespace

const Place& berlin() {
  static const Place place = *findPlace(u"DE-Berlin"_s);
  return place;
}

QCoro::Task<QList<QHostAddress>> FakeNetworkProbe::lookup(QString host, Family family,
                                                          std::chrono::milliseconds) {
  ++lookups;
  if (lookupDelay > 0ms) co_await wait(lookupDelay);
  QList<QHostAddress> found = answers.value(host);
  if (family == Family::ipv6) {
    found.removeIf(
        [](const QHostAddress& a) { return a.protocol() != QAbstractSocket::IPv6Protocol; });
  }
  co_return found;
}

QCoro::Task<bool> FakeNetworkProbe::reach(QHostAddress, quint16, std::chrono::milliseconds) {
  co_return ipv6Reachable;
}

FakeNetworkProbe* giveTunnelProbe(RealEngine& engine, QList<QHostAddress> serviceAddresses) {
  auto probe = std::make_unique<FakeNetworkProbe>();
  FakeNetworkProbe* given = probe.get();
  probe->answers.insert(QString::fromUtf8(build::probeHost), {QHostAddress(u"10.64.0.1"_s)});
  probe->answers.insert(QUrl(u"https://"_s + serviceTarget().host).host(),
                        std::move(serviceAddresses));
  engine.setNetworkProbe(std::move(probe));
  return given;
}

EngineWorld::EngineWorld(const QStringList& serviceArguments, QString daemon)
    : _appData("APPDATA", _root.path()),
      _xdg("XDG_CONFIG_HOME", _config.path()),
      _service(QStringList{u"--ip"_s, QString::fromLatin1(realIp), u"--rate-limit"_s, u"100000"_s} +
               serviceArguments) {
  QDir().mkpath(daemonDir());
  if (daemon.isEmpty()) {
    daemon = writeScript(daemonDir(), u"kivod"_s,
                         QString::fromLatin1(daemonScript).arg(QLatin1String(pubkey)));
  }
  _engine = std::make_unique<RealEngine>(daemon, stateDir());
  ConnectTimings quick;
  quick.statusPoll = 10ms;
  quick.addressRetry = 10ms;
  _engine->setTimings(quick);
  _probe = giveTunnelProbe(*_engine, {QHostAddress(u"127.0.0.1"_s), QHostAddress(u"::1"_s)});
  _engine->watch().setSources({[this] { return _networks; }, [this] { return _asleep; }});
}

void EngineWorld::networksChange() {
  _networks += " 198.18.0.2/24";
}

void EngineWorld::machineSleeps(std::chrono::milliseconds span) {
  _asleep += span;
}

void EngineWorld::tunnelDies() {
  QFile::remove(daemonDir() + u"/tunnel"_s);
}

void EngineWorld::daemonRestores() {
  QFile(daemonDir() + u"/tunnel"_s).open(QIODevice::WriteOnly);
}

void EngineWorld::installDaemon() {
  QFile(daemonDir() + u"/installed"_s).open(QIODevice::WriteOnly);
}

QStringList EngineWorld::daemonCalls() const {
  return QString::fromUtf8(readFile(daemonDir() + u"/calls"_s)).split('\n', Qt::SkipEmptyParts);
}

QByteArray EngineWorld::connectRequest() const {
  return readFile(daemonDir() + u"/request"_s);
}

bool EngineWorld::tunnelUp() const {
  return QFile::exists(daemonDir() + u"/tunnel"_s);
}

void EngineWorld::daemonDelays(const QString& command, int seconds) {
  QFile file(daemonDir() + u"/delay."_s + command);
  file.open(QIODevice::WriteOnly);
  file.write(QByteArray::number(seconds));
}

void EngineWorld::daemonHolds(const QString& command, int seconds) {
  QFile file(daemonDir() + u"/hold."_s + command);
  file.open(QIODevice::WriteOnly);
  file.write(QByteArray::number(seconds));
}

void EngineWorld::daemonAnswers(const QString& command, const QString& reply) {
  QFile file(daemonDir() + u"/reply."_s + command);
  file.open(QIODevice::WriteOnly);
  file.write(reply.toUtf8() + '\n');
}

QByteArray EngineWorld::lastRequestBody() {
  const std::optional<ApiObject> last = _service.lastRequest();
  return last ? QByteArray::fromBase64(last->value(u"body64").toString().toLatin1()) : QByteArray();
}

QString EngineWorld::makeAccount(bool pro) {
  return makeServiceAccount(pro);
}

void EngineWorld::holdNumber(const QString& number) {
  holdNumberIn(*_engine, stateDir(), number);
}

void holdNumberIn(RealEngine& engine, const QString& folder, const QString& number) {
  QDir().mkpath(folder);
  QFile file(folder + u"/account.json"_s);
  file.open(QIODevice::WriteOnly);
  file.write(ApiObject{{u"number"_s, number}}.toJson());
  file.close();
  // load() refreshes the account in the background; a refresh of its own is the newest and
  // the one that counts.
  QCoro::waitFor(engine.load());
  QCoro::waitFor(engine.refreshAccount());
}

void EngineWorld::exitWhenChecking(const QString& ip) {
  // Changed from the event loop, never from inside the engine's notification; a change still
  // queued when this world ends must not reach the service of the next one.
  _engine->addListener([this, ip] {
    if (_engine->phase() != Phase::checking) return;
    QTimer::singleShot(0, _engine.get(), [this, ip] {
      _service.configure(ApiObject{{u"ip"_s, ip}});
    });
  });
}

}  // namespace kivo::test
