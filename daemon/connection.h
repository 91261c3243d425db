#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "daemon/connect_request.h"
#include "platform/error.h"
#include "platform/system_watch.h"

namespace kivo::daemon {

// The person's connection as the manager keeps it, and the one owner of its state: off, or
// connected to the configuration in kivo.conf. From a connect until a disconnect, an uninstall
// or the next boot the intent is on disk beside the configuration, the firewall holds, and a
// tunnel service that ends by itself is brought back from the file, with no client. Every
// request and every event is one transition.
class Connection {
 public:
  enum class State {
    off,
    connecting,     // a connect under way, or its tunnel not up yet
    on,             // the tunnel service runs
    restoring,      // held, and the tunnel being brought back: nothing leaves
    disconnecting,
  };

  // The manager's one connection.
  static Connection& ofThisProcess();

  // Checks the request whole (the tunnel library's reading of the file included), holds the
  // firewall for it, then writes the configuration and the intent, each atomically, and
  // replaces the tunnel service. A refused request changes nothing.
  MaybeError connect(const ConnectRequest& request);
  // Ends the connection: the tunnel service, the firewall and what the tunnel changed, the
  // configuration and the intent.
  MaybeError disconnect();
  // "on", "off", "starting", "stopping", or "restoring" while held and being brought back;
  // an error when the service manager cannot be asked.
  Result<std::string> status();
  State state();

  // At the manager's start: takes up what the intent says in this boot; after a boot, or
  // without an intent, takes down whatever the last run held.
  void resume();
  // Keeps the connection until stopKeeping(): waits for the tunnel's process to end and
  // brings it back, start at once, then after 1 s doubling to 30 s; a new network or a resume
  // ends the wait.
  void keep();
  void stopKeeping();

 private:
  // Holds `_change` for a request, and wakes the keeper when it is done.
  class RequestInHand {
   public:
    explicit RequestInHand(Connection& connection);
    ~RequestInHand();
    RequestInHand(const RequestInHand&) = delete;
    RequestInHand& operator=(const RequestInHand&) = delete;

   private:
    Connection& _connection;
  };

  // Every transition: the state, whether it starts a new connection or ends one (stale
  // events of the one before no longer count), and whether the firewall is held for it.
  void _enter(State state, bool newGeneration, bool held);
  // The keeper's transitions, which count only while nothing else has changed.
  bool _enterIf(uint64_t generation, std::initializer_list<State> from, State to);
  // Takes up the hold if needed and starts the tunnel service again; false when either
  // failed.
  bool _restore(uint64_t generation);
  bool _takeUpHold();

  std::mutex _change;  // one request or restore at a time
  std::mutex _lock;    // the fields below
  State _state = State::off;
  uint64_t _generation = 0;  // raised by every connect and disconnect
  bool _held = false;        // the firewall of the intent is held by this process
  bool _stopping = false;
  std::unique_ptr<platform::SystemWatch> _watch;
};

// The intent on disk, beside the configuration: the boot it was recorded in.
std::filesystem::path intentPath();

}  // namespace kivo::daemon
