#include "platform/boot_id.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/file_io.h"

namespace kivo::platform {

// The kernel's boot and the network namespace, which a container gets anew at each of its
// boots while the kernel's boot stays (the namespace's cookie, unlike its inode number, is
// never handed out twice).
std::string bootId() {
  const auto kernel = readFile("/proc/sys/kernel/random/boot_id", 64);
  if (!kernel.ok() || kernel.value().empty()) return {};
  std::string id = kernel.value();
  const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  uint64_t cookie = 0;
  socklen_t size = sizeof cookie;
  if (probe >= 0 && getsockopt(probe, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &size) == 0) {
    id += "network " + std::to_string(cookie) + "\n";
  }
  if (probe >= 0) close(probe);
  return id;
}

}  // namespace kivo::platform
