#include "daemon/control_server.h"

#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>

#include "daemon/control_handler.h"
#include "daemon/reply.h"

namespace kivo::daemon {

namespace {

using namespace std::chrono_literals;
using Slots = std::counting_semaphore<connectionLimit>;

// Waits for a free slot while the listener is open.
bool _takeSlot(Slots& slots, const platform::ControlListener& listener) {
  while (!slots.try_acquire_for(50ms)) {
    if (listener.closed()) return false;
  }
  return true;
}

// Sent at once: the reply fits the empty buffer of a new connection, so this never waits long.
void _refuse(platform::ControlConnection connection, const Error& reason) {
  connection.setDeadline(platform::ControlConnection::Clock::now() + 100ms);
  connection.write(jsonLine(errorReply(reason.message)));
}

}  // namespace

void serveConnection(platform::ControlConnection connection, std::chrono::milliseconds deadline) {
  connection.setDeadline(platform::ControlConnection::Clock::now() + deadline);
  const auto line = connection.readLine(requestLineLimit);
  if (line.bytes.empty()) return;
  if (!platform::ControlConnection::callerKnownOnAccept()) {
    if (auto refusal = connection.checkCaller()) {
      connection.write(jsonLine(errorReply(refusal->message)));
      return;
    }
  }
  const auto reply = line.tooLong ? errorReply("format") : handle(line.bytes);
  // The client may be gone; nobody else needs to know.
  connection.write(jsonLine(reply));
}

void serve(platform::ControlListener& listener, std::chrono::milliseconds deadline) {
  // Shared with the handlers, which may outlive this loop.
  const auto slots = std::make_shared<Slots>(connectionLimit);
  while (_takeSlot(*slots, listener)) {
    auto accepted = listener.accept();
    if (!accepted.ok()) {
      slots->release();
      if (listener.closed()) return;
      // Out of descriptors or memory: connections that end free some, so try again shortly.
      std::this_thread::sleep_for(100ms);
      continue;
    }
    auto connection = std::move(accepted).value();
    if (auto refusal = platform::ControlConnection::callerKnownOnAccept() ? connection.checkCaller()
                                                                          : std::nullopt) {
      _refuse(std::move(connection), *refusal);
      slots->release();
      continue;
    }
    try {
      std::thread([slots, deadline, connection = std::move(connection)]() mutable {
        serveConnection(std::move(connection), deadline);
        slots->release();
      }).detach();
    } catch (const std::system_error&) {
      // Out of threads: this caller is dropped, later ones may fare better.
      slots->release();
    }
  }
}

}  // namespace kivo::daemon
