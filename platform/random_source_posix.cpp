/*
 * Asks getrandom for the bytes still lacking until the span is full, since a call may deliver
 * fewer than asked or be interrupted by a signal.
 */
#include "platform/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace kivo::platform {

MaybeError fillRandom(std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    done += static_cast<size_t>(got);
  }
  return std::nullopt;
}

}  // namespace kivo::platform
