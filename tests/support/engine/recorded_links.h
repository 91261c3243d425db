#pragma once

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "api/service_api.h"
#include "engine/daemon_control.h"
#include "engine/real_engine.h"
#include "support/engine/engine_world.h"

namespace kivo::test {

// The service as a table of answers by path, each asked for in order.
class RecordedService : public ServiceApi {
 public:
  using Answer = std::function<std::optional<ApiAnswer>(const std::optional<ApiObject>& body)>;

  QMap<QString, Answer> answers;  // a path without an answer gets none
  QStringList asked;              // "POST /api/v1/device", in order

  QCoro::Task<std::optional<ApiAnswer>> call(QString method, QString path,
                                             std::optional<ApiObject> body) override;
};

// The daemon as a status word the test sets, and replies to the other commands.
class RecordedDaemon : public DaemonLink {
 public:
  QString tunnel = QStringLiteral("off");  // the status word; empty for a daemon that fails
  QJsonObject connectReply{{QStringLiteral("ok"), true}};
  std::chrono::milliseconds statusDelay{0};
  QStringList asked;  // the commands, in order
  int statusesNow = 0;
  int mostStatusesAtOnce = 0;

  QCoro::Task<QJsonObject> ctl(QString command, std::optional<QByteArray> input,
                               std::chrono::milliseconds timeout) override;
};

// A real engine on recorded links, in a folder of its own: no server, no processes.
class RecordedWorld {
 public:
  static constexpr char exit4[] = "203.0.113.10";
  static constexpr char realIp[] = "198.51.100.7";
  static constexpr char proExit[] = "192.0.2.80";

  RecordedWorld();

  RealEngine& engine() { return *_engine; }
  RecordedService& service() { return *_service; }
  RecordedDaemon& daemon() { return *_daemon; }
  FakeNetworkProbe& probe() { return *_probe; }
  QString stateDir() const { return _root.filePath(QStringLiteral("Kivo")); }

  // /api/me reports `ip` (in `country`) from now on; none answers nothing. By default it
  // reports `tunnelExit` while the daemon's tunnel is on, and the real address otherwise.
  void serviceSees(std::optional<QString> ip, const QString& country = QStringLiteral("US"));
  QString tunnelExit = QString::fromLatin1(exit4);
  // What the machine's watch reads: a new network appears.
  void networksChange() { _networks += " 198.18.0.2/24"; }
  // A fresh engine over the same folder and links: the client started again.
  void restart();

 private:
  void _build();

  QTemporaryDir _root;
  RecordedService* _service = nullptr;
  RecordedDaemon* _daemon = nullptr;
  FakeNetworkProbe* _probe = nullptr;
  std::shared_ptr<RecordedService> _serviceHeld;
  std::shared_ptr<RecordedDaemon> _daemonHeld;
  QByteArray _networks = "eth0 192.0.2.20/24";
  std::unique_ptr<RealEngine> _engine;
};

}  // namespace kivo::test
