/*
 * Builds the channel's Unix socket address from its path, and turns errno into an Error that names
 * a path.
 */
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/error.h"
#include "platform/system_folders.h"

namespace kivo::platform {

// The control channel's socket address, for both of its ends.
inline Result<sockaddr_un> controlAddress() {
  const std::string path = controlChannelPath().string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that just fills the array is refused too, since the NUL copied below needs a byte.
  if (path.size() >= sizeof address.sun_path)
    return Error{path + ": " + std::strerror(ENAMETOOLONG)};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

inline Error errnoError(const std::filesystem::path& path) {
  return Error{path.string() + ": " + std::strerror(errno)};
}

}  // namespace kivo::platform
