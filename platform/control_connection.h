#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kivo::platform {

// One connection of the daemon's control channel, from either end; closed when destroyed.
class ControlConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the channel. While every instance is busy the open is tried again every 10 ms until
  // `timeout` has passed; any other failure (no listener, no access) ends it at once. An account
  // that the channel's access list turns away gets the refusal checkCaller would give it.
  static Result<ControlConnection> dial(std::chrono::milliseconds timeout);

  explicit ControlConnection(intptr_t handle);
  ControlConnection(ControlConnection&& other) noexcept;
  ControlConnection& operator=(ControlConnection&&) = delete;
  ~ControlConnection();

  // Whether the caller may use the channel: the system and the people allowed to use Kivo on
  // this machine may, other accounts may not. The error says why not and what to do. Asks nothing
  // of the caller. Where the caller's identity comes with what it wrote (a pipe client's token),
  // it is asked once the request is read, else on the accept, before anything is read.
  MaybeError checkCaller() const;
  static bool callerKnownOnAccept();
  // Whether the other end is the process of the running service `serviceName`, for the
  // caller's end. Where anyone logged on could serve the channel's name, the error says
  // another program does; where only the system can (a socket in a root-owned folder), every
  // server passes.
  MaybeError checkServer(const std::string& serviceName) const;

  // Reads and writes after the deadline fail; so do those still waiting when it passes.
  void setDeadline(Clock::time_point deadline) { _deadline = deadline; }

  // What has arrived, at most the buffer's size; 0 at the end of the stream.
  Result<size_t> read(std::span<char> buffer);
  MaybeError write(std::string_view data);

  struct Line {
    // Up to and including the first LF, or all that came before the stream ended or failed.
    std::string bytes;
    // More than the limit came without a LF; reading stopped there.
    bool tooLong = false;
  };
  // Reads through an 8192-byte buffer up to and including the first LF.
  Line readLine(size_t limit);

 private:
  intptr_t _handle;
  Clock::time_point _deadline = Clock::time_point::max();
};

}  // namespace kivo::platform
