#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/phase.h"
#include "engine/place.h"
#include "engine/seen.h"

namespace kivo {

class EngineRun;

// The payment page's address, or the text that says why there is none.
struct CheckoutResult {
  QString url;
  QString error;
  bool failed() const { return !error.isEmpty(); }
};

// Holds all client state. Readers (screens, globe, tray) read the fields, call the
// operations and rebuild on every change notification; the only field they write is `fresh`.
class Engine : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void()>;
  using ListenerId = int;
  using ErrorText = std::optional<QString>;

  ~Engine() override;

  Phase phase() const { return _phase; }
  const Place& place() const { return _place; }
  const Seen& seen() const { return _seen; }
  int checks() const { return _checks; }
  // A connection that was up is being brought back: traffic stays blocked meanwhile.
  bool restoring() const { return _restoring; }
  const std::optional<QString>& number() const { return _number; }
  bool fresh() const { return _fresh; }
  bool pro() const { return _pro; }
  const std::optional<QString>& paidUntil() const { return _paidUntil; }
  std::optional<bool> renews() const { return _renews; }
  int devices() const { return _devices; }
  const std::optional<QString>& message() const { return _message; }
  bool startup() const { return _startup; }
  bool connectOnOpen() const { return _connectOnOpen; }
  bool preview() const { return _preview; }
  // The name of an account file that could not be read and was kept aside, while no number
  // has been made or opened since: no number is made on the way (by a connect or a checkout)
  // until the person has seen it.
  const std::optional<QString>& unreadableAccount() const { return _unreadableAccount; }

  // The one field readers may write; notifies.
  void setFresh(bool fresh);

  // Listeners run synchronously, in the order they were added, after each change.
  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);

  virtual QCoro::Task<> connect() = 0;
  virtual QCoro::Task<> disconnect() = 0;
  virtual void select(const Place& place) = 0;
  virtual QCoro::Task<> locate() = 0;
  virtual QCoro::Task<ErrorText> makeNumber() = 0;
  virtual QCoro::Task<ErrorText> useNumber(QString text) = 0;
  virtual QCoro::Task<> forgetNumber() = 0;
  virtual QCoro::Task<> refreshAccount() = 0;
  virtual QCoro::Task<CheckoutResult> checkout(QString cycle) = 0;
  virtual QCoro::Task<ErrorText> setRenewal(bool on) = 0;
  virtual QCoro::Task<> setConnectOnOpen(bool on) = 0;
  virtual QCoro::Task<> setStartWithWindows(bool on) = 0;
  // The person chose to go on without the account file kept aside: numbers are made again.
  virtual void allowNewNumber() {}

 protected:
  explicit Engine(bool preview);

  void notify();

  // A new connection attempt: any run begun before it is superseded from now on.
  EngineRun beginAttempt();
  // A run that only has to notice that the engine is gone.
  EngineRun beginRun();
  // A run within the attempt under way: the next attempt supersedes it.
  EngineRun joinAttempt();

  Phase _phase = Phase::off;
  Place _place;
  Seen _seen = Seen::unknown();
  int _checks = 0;
  bool _restoring = false;
  std::optional<QString> _number;
  bool _fresh = false;
  bool _pro = false;
  std::optional<QString> _paidUntil;
  std::optional<bool> _renews;
  int _devices = 0;
  std::optional<QString> _message;
  bool _startup = false;
  bool _connectOnOpen = false;
  std::optional<QString> _unreadableAccount;

 private:
  friend class EngineRun;

  const bool _preview;
  int _attempt = 0;
  ListenerId _nextListenerId = 0;
  std::vector<std::pair<ListenerId, Listener>> _listeners;
};

}  // namespace kivo
