#pragma once

#include <QJsonObject>
#include <chrono>
#include <memory>
#include <optional>

#include "api/service_api.h"
#include "engine/daemon_control.h"
#include "engine/engine_run.h"
#include "engine/network_probe.h"
#include "engine/state_files.h"
#include "model/engine_state.h"

namespace kivo {

class Engine;

// The waits and try counts of the connection sequence. Tests shorten them.
struct ConnectTimings {
  std::chrono::milliseconds statusPoll{300};
  int installPolls = 20;
  int startPolls = 60;
  std::chrono::milliseconds addressRetry{500};
  int freeAddressTries = 24;
  int proAddressTries = 360;
  int proNoticeTry = 24;
  std::chrono::milliseconds ctlTimeout{50000};
  // A daemon that hangs must not hold up the start's tray icon and window.
  std::chrono::milliseconds startStatusTimeout{3000};
  std::chrono::milliseconds lookupTimeout{6000};
  std::chrono::milliseconds ipv6Timeout{5000};
  // While a connection is wanted: how often the daemon is asked whether the tunnel still runs.
  std::chrono::milliseconds watchPeriod{4000};
  // While the daemon brings a lost connection back: how often it is asked whether it has,
  // and after how long the person is told how to get out.
  std::chrono::milliseconds heldPoll{1000};
  std::chrono::milliseconds heldNotice{30000};
};

// What the real engine's parts share: the state they change, the engine whose operations
// they call, and the daemon, the service, the network and the files they work with.
struct EngineCore {
  EngineState& state;
  Attempts& attempts;
  Engine& engine;
  const QString daemonPath;
  const StateFiles files;
  ConnectTimings timings;
  std::unique_ptr<ServiceApi> api;
  std::unique_ptr<DaemonLink> daemon;
  std::unique_ptr<NetworkProbe> probe;

  QCoro::Task<QJsonObject> ctl(QString command, std::optional<QByteArray> input = {}) {
    return daemon->ctl(std::move(command), std::move(input), timings.ctlTimeout);
  }
  void saveChoices() const { files.saveSettings(state.choices()); }
  void saveNumber() const { files.saveNumber(state.account().number); }
};

// The device's registration with the service, which names the free server.
QCoro::Task<std::optional<ApiAnswer>> registerDevice(EngineCore& core, QString pubkey);

// "Could not reach <service host>."
QString unreachableMessage();
// Shown while the daemon brings a lost connection back.
QString restoringMessage();
// Shown once the daemon has not brought it back for a while.
QString stillHeldMessage();

}  // namespace kivo
