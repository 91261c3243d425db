#pragma once

#include <QJsonObject>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>

#include "api/api_object.h"
#include "engine/engine.h"
#include "engine/engine_run.h"
#include "engine/network_probe.h"
#include "engine/state_files.h"

namespace kivo {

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
};

// The engine that drives the tunnel daemon, the service and the local files.
class RealEngine : public Engine {
  Q_OBJECT

 public:
  explicit RealEngine(QString daemonPath, QString stateDir = StateFiles::defaultDir());
  ~RealEngine() override;

  const QString& daemonPath() const { return _daemonPath; }

  using AutostartWriter = std::function<QCoro::Task<bool>(bool on, QString program)>;

  void setTimings(const ConnectTimings& timings) { _timings = timings; }
  void setNetworkProbe(std::unique_ptr<NetworkProbe> probe) { _probe = std::move(probe); }
  void setAutostartWriter(AutostartWriter writer) { _writeAutostart = std::move(writer); }

  // Reads the stored number and settings and asks the daemon whether a tunnel runs.
  QCoro::Task<> load();

  QCoro::Task<> connect() override;
  QCoro::Task<> disconnect() override;
  void select(const Place& place) override;
  QCoro::Task<> locate() override;
  QCoro::Task<ErrorText> makeNumber() override;
  QCoro::Task<ErrorText> useNumber(QString text) override;
  QCoro::Task<> forgetNumber() override;
  QCoro::Task<> refreshAccount() override;
  QCoro::Task<CheckoutResult> checkout(QString cycle) override;
  QCoro::Task<ErrorText> setRenewal(bool on) override;
  QCoro::Task<> setConnectOnOpen(bool on) override;
  QCoro::Task<> setStartWithWindows(bool on) override;
  void allowNewNumber() override;

 signals:
  // The last asked change of "open with Windows" has been carried out.
  void startupSettled();

 private:
  QCoro::Task<QJsonObject> _ctl(QString command, std::optional<QByteArray> input = {});
  QCoro::Task<bool> _ensureService(EngineRun run);
  QCoro::Task<> _fail(QString text, EngineRun run);
  void _say(std::optional<QString> text);

  // The tunnel parameters for the chosen place, or none after `_fail`.
  QCoro::Task<std::optional<ApiObject>> _connectRequest(QString pubkey, Place place, EngineRun run);
  QCoro::Task<bool> _addressChanged(Place place, EngineRun run);
  QCoro::Task<bool> _lookupsInside(Place place);
  QCoro::Task<bool> _ipv6Reached();

  void _learnSeen(const Seen& seen);
  void _saveSettings();
  void _saveNumber();
  void _resetPlan();
  // A number is held again: the notice of the file set aside has done its work.
  void _dropUnreadableNotice();

  const QString _daemonPath;
  const StateFiles _files;
  ConnectTimings _timings;
  std::unique_ptr<NetworkProbe> _probe;
  AutostartWriter _writeAutostart;
  QString _realIp;
  QSet<QString> _exits;
  int _refreshes = 0;                  // the newest refresh is the one whose answer counts
  std::optional<bool> _startupWanted;  // set while a change of "open with Windows" runs
};

// "Could not reach <service host>."
QString unreachableMessage();

// What the window says of an account file that could not be read, kept as `name`.
QString unreadableAccountMessage(const QString& name);

}  // namespace kivo
