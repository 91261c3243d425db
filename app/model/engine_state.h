#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/phase.h"
#include "model/place.h"
#include "model/seen.h"

namespace kivo {

// How far the current connection has come, as the window shows it.
struct ConnectionView {
  Phase phase = Phase::off;
  int checks = 0;
  // A connection that was up is being brought back: traffic stays blocked meanwhile.
  bool restoring = false;
  std::optional<QString> message;

  bool operator==(const ConnectionView&) const = default;
};

// The account's plan as the service last told it.
struct Plan {
  bool pro = false;
  std::optional<QString> paidUntil;
  std::optional<bool> renews;
  int devices = 0;

  bool operator==(const Plan&) const = default;
};

// The account number held on this PC.
struct AccountView {
  std::optional<QString> number;
  bool fresh = false;
  Plan plan;
  // The name of an account file that could not be read and was kept aside, while no number
  // has been made or opened since: no number is made on the way (by a connect or a checkout)
  // until the person has seen it.
  std::optional<QString> unreadable;

  bool operator==(const AccountView&) const = default;
};

// What the person chose in the window and the settings file keeps.
struct Choices {
  bool startup = false;
  bool connectOnOpen = false;
  Place place;
  // The account file set aside that the person has already decided about: it is not offered
  // again.
  std::optional<QString> setAsideSeen;

  bool operator==(const Choices& other) const {
    return startup == other.startup && connectOnOpen == other.connectOnOpen &&
           place == other.place && setAsideSeen == other.setAsideSeen;
  }
};

// The one owner of everything a reader of the engine sees. Every change goes through one of
// its transitions, which keep the rules between the fields and notify the listeners once, and
// only when something changed. Changes made inside one `Batch` notify once at its end.
class EngineState {
 public:
  using Listener = std::function<void()>;
  using ListenerId = int;

  explicit EngineState(Place place);

  const ConnectionView& connection() const { return _connection; }
  const AccountView& account() const { return _account; }
  const Choices& choices() const { return _choices; }
  const Seen& seen() const { return _seen; }

  // The connection's transitions. Off counts no checks, connecting and checking start from
  // none, on and disconnecting keep the count; only checking keeps a connection being brought
  // back.
  void enter(Phase phase, std::optional<QString> message = std::nullopt);
  // Traffic stays blocked while the connection is brought back.
  void hold(QString message);
  // The proofs counted so far in the phase the connection is in.
  void countChecks(int checks);
  void say(std::optional<QString> message);
  // A whole view at once, the rules applied: for engines that stage what a reader sees.
  void setConnection(ConnectionView view) { _setConnection(std::move(view)); }

  void setAccount(AccountView account);
  void setChoices(Choices choices);
  void setSeen(Seen seen);

  // Notifies the readers even when nothing they see changed: an operation whose end they wait
  // for (a switch they moved, a refresh they asked for) has ended.
  void notifySettled() { _changed(); }

  // Holds the notification of the changes made while it lives back to its end.
  class Batch {
   public:
    explicit Batch(EngineState& state);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    EngineState& _state;
  };

  // Listeners run synchronously, in the order they were added, after each change.
  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);

 private:
  void _setConnection(ConnectionView next);
  void _changed();
  void _notify();

  ConnectionView _connection;
  AccountView _account;
  Choices _choices;
  Seen _seen = Seen::unknown();

  int _batches = 0;
  bool _pending = false;
  ListenerId _nextListenerId = 0;
  std::vector<std::pair<ListenerId, Listener>> _listeners;
};

}  // namespace kivo
