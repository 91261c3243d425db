#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/engine_run.h"
#include "model/engine_state.h"

namespace kivo {

// The payment page's address, or the text that says why there is none.
struct CheckoutResult {
  QString url;
  QString error;
  bool failed() const { return !error.isEmpty(); }
};

// The client's engine. Readers (screens, globe, tray) read its state, call the operations and
// rebuild on every change notification; the only field they write is `fresh`.
class Engine : public QObject {
  Q_OBJECT

 public:
  using Listener = EngineState::Listener;
  using ListenerId = EngineState::ListenerId;
  using ErrorText = std::optional<QString>;

  ~Engine() override;

  const EngineState& state() const { return _state; }

  Phase phase() const { return _state.connection().phase; }
  const Place& place() const { return _state.choices().place; }
  const Seen& seen() const { return _state.seen(); }
  int checks() const { return _state.connection().checks; }
  // A connection that was up is being brought back: traffic stays blocked meanwhile.
  bool restoring() const { return _state.connection().restoring; }
  const std::optional<QString>& message() const { return _state.connection().message; }
  const std::optional<QString>& number() const { return _state.account().number; }
  bool fresh() const { return _state.account().fresh; }
  bool pro() const { return _state.account().plan.pro; }
  const std::optional<QString>& paidUntil() const { return _state.account().plan.paidUntil; }
  std::optional<bool> renews() const { return _state.account().plan.renews; }
  int devices() const { return _state.account().plan.devices; }
  bool startup() const { return _state.choices().startup; }
  bool connectOnOpen() const { return _state.choices().connectOnOpen; }
  bool preview() const { return _preview; }
  // The name of an account file that could not be read and was kept aside, while the person
  // has not decided about it.
  const std::optional<QString>& unreadableAccount() const { return _state.account().unreadable; }

  // The one field readers may write; notifies.
  void setFresh(bool fresh);

  ListenerId addListener(Listener listener) { return _state.addListener(std::move(listener)); }
  void removeListener(ListenerId id) { _state.removeListener(id); }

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

  EngineState& mutableState() { return _state; }
  Attempts& attempts() { return _attempts; }

 private:
  EngineState _state;
  Attempts _attempts;
  const bool _preview;
};

}  // namespace kivo
