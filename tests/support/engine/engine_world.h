#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "engine/real_engine.h"
#include "support/dev_service.h"
#include "support/scoped_env.h"

namespace kivo::test {

// A Pro place the tests choose.
const Place& berlin();

// Name lookups and connects answered by the test.
class FakeNetworkProbe : public NetworkProbe {
 public:
  QMap<QString, QList<QHostAddress>> answers;
  bool ipv6Reachable = true;
  // How long each lookup takes.
  std::chrono::milliseconds lookupDelay{0};
  // How many lookups were asked for.
  int lookups = 0;

  QCoro::Task<QList<QHostAddress>> lookup(QString host, Family family,
                                          std::chrono::milliseconds limit) override;
  QCoro::Task<bool> reach(QHostAddress address, quint16 port,
                          std::chrono::milliseconds limit) override;
};

// Gives `engine` a probe answered as through the free tunnel: its name server answers the
// probe host, and the service host has `serviceAddresses`. The probe stays the engine's.
FakeNetworkProbe* giveTunnelProbe(RealEngine& engine, QList<QHostAddress> serviceAddresses);

// A real engine with its files in a temporary folder, a real local service over TLS, and a
// fake daemon: a shell script that answers like `kivod ctl` and keeps its state in files.
// Places `number` in account.json of the client folder `folder` and loads `engine` from it,
// waiting for the account refresh that follows.
void holdNumberIn(RealEngine& engine, const QString& folder, const QString& number);

class EngineWorld {
 public:
  static constexpr char pubkey[] = "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY=";
  static constexpr char realIp[] = "198.51.100.7";

  // `daemon` is the daemon program to drive; by default a stand-in script.
  explicit EngineWorld(const QStringList& serviceArguments = {}, QString daemon = {});

  RealEngine& engine() { return *_engine; }
  DevService& service() { return _service; }
  FakeNetworkProbe& probe() { return *_probe; }
  QString stateDir() const { return _root.filePath(QStringLiteral("Kivo")); }
  QString daemonDir() const { return _root.filePath(QStringLiteral("daemon")); }

  // The daemon answers status (its service is installed).
  void installDaemon();
  // Every command the daemon was run with, in order.
  QStringList daemonCalls() const;
  // The connect request the daemon was last given.
  QByteArray connectRequest() const;
  bool tunnelUp() const;
  // Makes `kivod ctl <command>` reply only `seconds` after it took effect.
  void daemonDelays(const QString& command, int seconds);
  // Makes `kivod ctl <command>` take effect only `seconds` after it was run.
  void daemonHolds(const QString& command, int seconds);
  // Makes `kivod ctl <command>` print `reply` instead of its usual answer.
  void daemonAnswers(const QString& command, const QString& reply);
  // The tunnel goes away under the daemon, which holds the connection: it reports
  // "restoring" from now on.
  void tunnelDies();
  // The daemon has brought the tunnel back.
  void daemonRestores();

  // What the engine's watch reads of the machine; the machine's own never change in a test.
  // A new network appears.
  void networksChange();
  // The machine sleeps for `span` and resumes.
  void machineSleeps(std::chrono::milliseconds span);

  // The body of the last request the service was sent.
  QByteArray lastRequestBody();

  // An account the service knows; Pro ones are paid through the service's own payment page.
  QString makeAccount(bool pro);
  // Places a number in account.json and loads it.
  void holdNumber(const QString& number);

  // Makes /api/me report the exit address as soon as the tunnel is checked.
  void exitWhenChecking(const QString& ip = QStringLiteral("203.0.113.10"));

 private:
  QTemporaryDir _root;
  QTemporaryDir _config;
  ScopedEnv _appData;
  ScopedEnv _xdg;
  DevService _service;
  FakeNetworkProbe* _probe;
  QByteArray _networks = "eth0 192.0.2.20/24";
  std::chrono::milliseconds _asleep{0};
  std::unique_ptr<RealEngine> _engine;
};

}  // namespace kivo::test
