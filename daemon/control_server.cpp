#include "daemon/control_server.h"

#include <system_error>
#include <thread>

#include "daemon/control_handler.h"
#include "daemon/reply.h"

namespace kivo::daemon {

void serveConnection(platform::ControlConnection connection, std::chrono::milliseconds deadline) {
  connection.setDeadline(platform::ControlConnection::Clock::now() + deadline);
  const auto line = connection.readLine(requestLineLimit);
  if (line.bytes.empty()) return;
  const auto reply = line.tooLong ? errorReply("format") : handle(line.bytes);
  // The client may be gone; nobody else needs to know.
  connection.write(jsonLine(reply));
}

void serve(platform::ControlListener& listener, std::chrono::milliseconds deadline) {
  for (;;) {
    auto connection = listener.accept();
    if (!connection.ok()) return;
    try {
      std::thread(serveConnection, std::move(connection).value(), deadline).detach();
    } catch (const std::system_error&) {
      // Out of threads: this caller is dropped, later ones may fare better.
    }
  }
}

}  // namespace kivo::daemon
