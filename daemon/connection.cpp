#include "daemon/connection.h"

#include <algorithm>
#include <chrono>

#include "common/base64.h"
#include "common/service_helpers.h"
#include "common/tunnel_config_file.h"
#include "daemon/device_key.h"
#include "daemon/lockdown.h"
#include "daemon/tunnel_config.h"
#include "daemon/tunnel_control.h"
#include "platform/boot_id.h"
#include "platform/file_io.h"

namespace kivo::daemon {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::ServiceState;
using platform::SystemWatch;

constexpr auto _firstWait = 1s;
constexpr auto _longestWait = 30s;
// A tunnel service starting or stopping is looked at this often, and no longer than this.
constexpr auto _pendingPoll = 250ms;
constexpr auto _upLimit = 20s;
// Network changes start a try at once, but not more often than this.
constexpr auto _networkPace = 1s;

// The word of the request's field that the tunnel's reading of `line` refused.
std::string _refusedWord(int line, const ConnectRequest& request) {
  switch (line) {
    case 2:
      return "private key";
    case 3:
      return request.address6.empty() ? "address4" : "address6";
    case 4:
      return "dns";
    case 7:
      return "server key";
    default:
      return "endpoint";
  }
}

std::string _intended() {
  return "connected\n" + platform::bootId();
}

bool _intendedThisBoot() {
  const auto text = platform::readFile(intentPath(), 256);
  return text.ok() && !platform::bootId().empty() && text.value() == _intended();
}

void _forgetIntent() {
  std::error_code ignored;
  std::filesystem::remove(intentPath(), ignored);
}

// The tunnel service's status; none when there is no such service or it cannot be asked.
std::optional<platform::ServiceStatus> _tunnelStatus(platform::ServiceManager& manager) {
  auto service = manager.openService(tunnelServiceName);
  if (!service.ok()) return std::nullopt;
  auto status = service.value()->status();
  return status.ok() ? std::optional(status.value()) : std::nullopt;
}

std::optional<platform::ServiceStatus> _tunnelStatus() {
  auto manager = platform::openServiceManager();
  return manager.ok() ? _tunnelStatus(*manager.value()) : std::nullopt;
}

// The wait after a failed try: 1 s, then doubling up to 30 s.
Clock::duration _longer(Clock::duration wait) {
  return wait == Clock::duration::zero() ? Clock::duration(_firstWait)
                                         : std::min<Clock::duration>(wait * 2, _longestWait);
}

bool _pending(const std::optional<platform::ServiceStatus>& status) {
  return status && (status->state == ServiceState::startPending ||
                    status->state == ServiceState::stopPending);
}

}  // namespace

std::filesystem::path intentPath() {
  return dataDir() / "kivo.intent";
}

Connection& Connection::ofThisProcess() {
  static Connection connection;
  return connection;
}

MaybeError Connection::connect(const ConnectRequest& request) {
  const RequestInHand inHand(*this);
  if (auto word = validate(request)) return Error{"bad " + *word};
  if (auto error = tunnelLibraryPresent()) return error;
  std::string privateKey = request.privateKey;
  if (privateKey.empty()) {
    auto key = deviceKey();
    if (!key.ok()) return key.error();
    privateKey = common::base64Encode(key.value());
  }
  const auto text = tunnelConfig(request, privateKey);
  // What the tunnel would refuse is refused here, before anything changes.
  int refusedLine = 0;
  if (!common::parseTunnelConfig(text, &refusedLine).ok()) {
    return Error{"bad " + _refusedWord(refusedLine, request)};
  }

  // The firewall moves to the new endpoint before the file names it, so a manager that
  // restarts at any moment holds what the file says.
  bool moved = false;
  if (auto error = platform::replacePrivateFile(tunnelConfigPath(), text, [&]() -> MaybeError {
        if (auto refused = holdLockdown(tunnelConfigPath(), text, EndpointAddress::lookUp)) {
          return refused;
        }
        moved = true;
        return std::nullopt;
      })) {
    // Moved but not written: the connection on file is taken up again, or nothing stays.
    if (moved && _intendedThisBoot()) {
      _enter(State::restoring, true, false);
    } else if (moved) {
      releaseLockdown(tunnelConfigPath(), exeDir());
      _enter(State::off, true, false);
    }
    return error;
  }
  _enter(State::connecting, true, true);
  if (auto error = platform::replacePrivateFile(intentPath(), _intended())) return error;
  // The keeper tries again from here.
  if (auto error = startTunnelService()) {
    _enter(State::restoring, false, true);
    return error;
  }
  return std::nullopt;
}

MaybeError Connection::disconnect() {
  const RequestInHand inHand(*this);
  std::error_code ignored;
  const bool anythingHeld = state() != State::off ||
                            std::filesystem::exists(tunnelConfigPath(), ignored) ||
                            std::filesystem::exists(intentPath(), ignored);
  _enter(State::disconnecting, true, false);
  auto manager = platform::openServiceManager();
  MaybeError error = manager.ok() ? common::removeService(*manager.value(), tunnelServiceName)
                                  : MaybeError(manager.error());
  // Down also when the tunnel could not be stopped: the person asked for it.
  auto released = releaseLockdown(tunnelConfigPath(), exeDir());
  // With nothing held, a library that cannot undo anything has nothing to undo. What it could
  // not undo keeps its configuration, so that the next disconnect tries again.
  if (!anythingHeld) released.reset();
  if (!released) std::filesystem::remove(tunnelConfigPath(), ignored);
  _forgetIntent();
  _enter(State::off, false, false);
  return error ? error : released;
}

Result<std::string> Connection::status() {
  const State now = state();
  if (now == State::off) return std::string("off");
  if (now == State::disconnecting) return std::string("stopping");
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return manager.error();
  const auto tunnel = _tunnelStatus(*manager.value());
  if (tunnel && tunnel->state == ServiceState::running) return std::string("on");
  if (now == State::connecting) {
    // Until its tunnel is up, or has ended: then it is held like any other.
    if (!tunnel || tunnel->state == ServiceState::startPending) return std::string("starting");
    if (tunnel->state == ServiceState::stopPending) return std::string("stopping");
  }
  return std::string("restoring");
}

Connection::State Connection::state() {
  std::lock_guard lock(_lock);
  return _state;
}

void Connection::resume() {
  const RequestInHand inHand(*this);
  const auto tunnel = _tunnelStatus();
  // A tunnel that runs without an intent on disk was started by a manager of an earlier
  // version: the person has not disconnected.
  const bool runs = tunnel && tunnel->state != ServiceState::stopped;
  if (_intendedThisBoot() || (runs && std::filesystem::exists(tunnelConfigPath()))) {
    platform::replacePrivateFile(intentPath(), _intended());
    _enter(runs ? State::connecting : State::restoring, true, false);
    // A hold that fails now is tried again by the keeper, never answered by a release.
    _takeUpHold();
    return;
  }
  // At the first start after a boot nothing is restored, and nothing the last one held stays.
  releaseLockdown(tunnelConfigPath(), exeDir());
  _forgetIntent();
  _enter(State::off, true, false);
}

void Connection::keep() {
  auto watch = SystemWatch::create(tunnelWord);
  if (!watch.ok()) return;
  {
    std::lock_guard lock(_lock);
    if (_stopping) return;
    _watch = std::move(watch).value();
  }
  State before = State::off;
  auto wait = Clock::duration::zero();
  Clock::time_point due{}, tried{}, upBy{};
  bool starting = false;  // a restore's tunnel service is under way
  for (;;) {
    State now;
    uint64_t generation;
    {
      std::lock_guard lock(_lock);
      if (_stopping) break;
      now = _state;
      generation = _generation;
    }
    if (now != State::restoring) starting = false;
    if (now == State::restoring && before != State::restoring) {
      wait = Clock::duration::zero();
      due = Clock::now();
    }
    before = now;

    if (now == State::off || now == State::disconnecting) {
      _watch->wait({});
      continue;
    }
    std::unique_lock request(_change, std::try_to_lock);
    // A request in hand wakes the keeper when it ends.
    if (!request) {
      _watch->wait({});
      continue;
    }
    const auto tunnel = _tunnelStatus();
    request.unlock();
    const bool running = tunnel && tunnel->state == ServiceState::running;

    if (now == State::connecting || now == State::on || starting) {
      if (running) {
        starting = false;
        _enterIf(generation, {State::connecting, State::restoring}, State::on);
        // The next loss starts its waits afresh.
        before = State::on;
        // Without a process to watch, a look now and then.
        const auto limit = tunnel->processId ? std::nullopt : std::optional(2000ms);
        if (_watch->wait({.processId = tunnel->processId, .limit = limit}) ==
            SystemWatch::Woke::processEnded) {
          _enterIf(generation, {State::on}, State::restoring);
        }
      } else if (_pending(tunnel) && (!starting || Clock::now() < upBy)) {
        _watch->wait(
            {.limit = std::chrono::duration_cast<std::chrono::milliseconds>(_pendingPoll)});
      } else if (starting) {
        starting = false;
        wait = _longer(wait);
        due = tried + wait;
      } else {
        _enterIf(generation, {State::connecting, State::on}, State::restoring);
      }
      continue;
    }

    // Held, and the tunnel to be brought back.
    if (Clock::now() < due) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      switch (_watch->wait({.network = true, .limit = left})) {
        case SystemWatch::Woke::timedOut:
          due = Clock::now();  // also after a suspension, which the limit counts
          break;
        case SystemWatch::Woke::networkChanged:
          wait = Clock::duration::zero();
          due = std::max(Clock::now(), tried + _networkPace);
          break;
        default:
          break;
      }
      continue;
    }
    tried = Clock::now();
    if (_restore(generation)) {
      starting = true;
      upBy = tried + _upLimit;
    } else {
      wait = _longer(wait);
      due = tried + wait;
    }
  }
}

void Connection::stopKeeping() {
  std::lock_guard lock(_lock);
  _stopping = true;
  if (_watch) _watch->wakeUp();
}

Connection::RequestInHand::RequestInHand(Connection& connection) : _connection(connection) {
  _connection._change.lock();
}

// The keeper looks again once the request is done.
Connection::RequestInHand::~RequestInHand() {
  _connection._change.unlock();
  std::lock_guard lock(_connection._lock);
  if (_connection._watch) _connection._watch->wakeUp();
}

void Connection::_enter(State state, bool newGeneration, bool held) {
  std::lock_guard lock(_lock);
  _state = state;
  if (newGeneration) ++_generation;
  _held = held;
  if (_watch) _watch->wakeUp();
}

bool Connection::_enterIf(uint64_t generation, std::initializer_list<State> from, State to) {
  std::lock_guard lock(_lock);
  if (_generation != generation || std::find(from.begin(), from.end(), _state) == from.end()) {
    return false;
  }
  _state = to;
  return true;
}

bool Connection::_restore(uint64_t generation) {
  std::lock_guard change(_change);
  {
    std::lock_guard lock(_lock);
    if (_generation != generation || _state != State::restoring) return true;
  }
  if (!_takeUpHold()) return false;
  return !startTunnelService();
}

bool Connection::_takeUpHold() {
  {
    std::lock_guard lock(_lock);
    if (_held) return true;
  }
  const auto text = platform::readFile(tunnelConfigPath());
  if (!text.ok() || holdLockdown(tunnelConfigPath(), text.value(), EndpointAddress::asLetOut)) {
    return false;
  }
  std::lock_guard lock(_lock);
  _held = true;
  return true;
}

}  // namespace kivo::daemon
