/*
 * Resolves an endpoint's host name to a numeric address and keeps the pair in a one-line file.
 * rememberedEndpoint gives the address back only for the same host, so a changed endpoint never
 * gets the old one.
 */
#include "tunnel_lib/endpoint_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/file_io.h"

namespace kivo::tunnel {

Result<std::string> resolveEndpoint(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  // Asks only for address families this machine has configured itself.
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  if (const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found); code != 0) {
    return Error{"endpoint " + host + ": " + gai_strerror(code)};
  }
  // IPv4 first, as the daemon's endpoints are written.
  const addrinfo* chosen = found;
  // Without any IPv4 entry, the first result stays chosen.
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      chosen = entry;
      break;
    }
  }
  char text[INET6_ADDRSTRLEN] = {};
  const void* address =
      chosen->ai_family == AF_INET
          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(chosen->ai_addr)->sin_addr)
          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
  inet_ntop(chosen->ai_family, address, text, sizeof text);
  // `chosen` points into this list, so it is freed only after the text is made.
  freeaddrinfo(found);
  return std::string(text);
}

MaybeError rememberEndpoint(const std::filesystem::path& file, const std::string& host,
                            const std::string& address) {
  return platform::writePrivateFile(file, host + " " + address + "\n");
}

std::optional<std::string> rememberedEndpoint(const std::filesystem::path& file,
                                              const std::string& host) {
  const auto text = platform::readFile(file);
  if (!text.ok()) return std::nullopt;
  const auto& line = text.value();
  const size_t blank = line.find(' ');
  // A missing line end marks an incomplete record, which counts as none.
  if (blank == std::string::npos || line.substr(0, blank) != host || !line.ends_with('\n')) {
    return std::nullopt;
  }
  // Leaves out the blank and the line end: with a 9-character host and a 7-character address, 18 -
  // 9 - 2 = 7.
  return line.substr(blank + 1, line.size() - blank - 2);
}

}  // namespace kivo::tunnel
