#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "api/api_object.h"
#include "engine/engine.h"
#include "engine/engine_run.h"
#include "engine/network_probe.h"
#include "engine/state_files.h"
#include "engine/tunnel_watch.h"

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
  // While a connection is wanted: how often the daemon is asked whether the tunnel still runs.
  std::chrono::milliseconds watchPeriod{4000};
  // Between tries to bring a lost connection back: doubling from the first up to the longest.
  std::chrono::milliseconds restoreFirstRetry{1000};
  std::chrono::milliseconds restoreLongestRetry{30000};
};

// The engine that drives the tunnel daemon, the service and the local files.
class RealEngine : public Engine {
  Q_OBJECT

 public:
  explicit RealEngine(QString daemonPath, QString stateDir = StateFiles::defaultDir());
  ~RealEngine() override;

  const QString& daemonPath() const { return _daemonPath; }

  using AutostartWriter = std::function<QCoro::Task<bool>(bool on, QString program)>;

  void setTimings(const ConnectTimings& timings);
  void setNetworkProbe(std::unique_ptr<NetworkProbe> probe) { _probe = std::move(probe); }
  void setAutostartWriter(AutostartWriter writer) { _writeAutostart = std::move(writer); }
  // Watches a wanted connection; tests give it sources of their own.
  TunnelWatch& watch() { return _watch; }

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
  // Makes sure the daemon serves this account; the text to show when it does not.
  QCoro::Task<std::optional<QString>> _ensureService(EngineRun run);
  // Brings the tunnel up at the chosen place and proves it; in `run`, whose phase is
  // `connecting` already.
  QCoro::Task<> _bringUp(EngineRun run);
  // The three proofs, counted into `checks`; 0 when the address did not change.
  QCoro::Task<> _prove(Place place, int addressTries, EngineRun run);
  // Proves a tunnel found running at start before it counts as on.
  QCoro::Task<> _takeOver();
  // Proves the connection again after the networks changed or the machine slept.
  QCoro::Task<> _reprove();
  QCoro::Task<> _checkStatus();
  // Brings a lost connection back, trying again and again, until on or superseded.
  QCoro::Task<> _restore(EngineRun run);
  QCoro::Task<> _learnExits(EngineRun run);
  // Hands the daemon a connect request, counted while it is with the daemon.
  QCoro::Task<QJsonObject> _requestTunnel(QByteArray request);
  // The device's registration with the service, which names the free server.
  QCoro::Task<std::optional<ApiObject>> _registerDevice(QString pubkey);
  // The free server's exit addresses in a registration.
  static QSet<QString> _exitsOf(const ApiObject& registration);
  void _onWatch(TunnelWatch::Cause cause);
  void _proven();
  // The message while nothing is wrong: the restoring note, or none.
  std::optional<QString> _restingMessage() const;
  QCoro::Task<> _fail(QString text, EngineRun run);
  // Waits `span` before the next try to restore the connection, or less (see `_onWatch`).
  QCoro::Task<> _pauseRestoring(std::chrono::milliseconds span);
  void _say(std::optional<QString> text);

  // The tunnel parameters for the chosen place, or none after `_fail`.
  QCoro::Task<std::optional<ApiObject>> _connectRequest(QString pubkey, Place place, EngineRun run);
  QCoro::Task<bool> _addressChanged(Place place, int tries, EngineRun run);
  bool _throughTunnel(const Place& place, const ApiObject& me) const;
  int _addressTries(const Place& place) const;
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
  // The address the service saw through the tunnel when the address was last proven.
  QString _tunnelIp;
  // How many proofs the connection had when it became on: a restored one must reach them again.
  int _provenChecks = 0;
  // The networks changed or the machine slept while the proofs ran: they run again.
  bool _reproveWanted = false;
  // The wait between two tries to restore a connection, while one runs; a new network or a
  // resume ends it, and the next try starts the back-off again.
  QPointer<QTimer> _restorePause;
  bool _restoreCutShort = false;
  // Connect requests with the daemon now: a disconnect must outlast them.
  int _tunnelRequests = 0;
  // The tunnel the daemon last started, kept until the person disconnects.
  struct LastTunnel {
    Place place;
    QByteArray request;
  };
  std::optional<LastTunnel> _lastTunnel;
  TunnelWatch _watch;
};

// "Could not reach <service host>."
QString unreachableMessage();
// Shown while a lost connection is being brought back.
QString restoringMessage();

// What the window says of an account file that could not be read, kept as `name`.
QString unreadableAccountMessage(const QString& name);

}  // namespace kivo
