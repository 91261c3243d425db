#include "tunnel_lib/tunnel_names.h"

#include <sys/stat.h>

#include <cstdio>

namespace kivo::tunnel {

namespace {

// "kv" in ASCII: a table, mark and priority of our own, well away from the system's.
constexpr uint32_t _number = 0x6b76;

uint32_t _fnv1a(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

TunnelNames TunnelNames::forConfig(const std::filesystem::path& configPath) {
  // A network namespace's inode number is unique among those that exist.
  struct stat namespaceInfo {};
  stat("/proc/self/ns/net", &namespaceInfo);
  char name[16];
  std::snprintf(name, sizeof name, "kivo%08x",
                _fnv1a(std::to_string(namespaceInfo.st_ino) + ":" + configPath.string()));
  TunnelNames names;
  names.interfaceName = name;
  names.table = _number;
  names.mark = _number;
  names.rulePriority = _number;
  names.resolverBackup = configPath;
  names.resolverBackup.replace_extension(".resolv");
  names.endpointFile = configPath;
  names.endpointFile.replace_extension(".endpoint");
  return names;
}

}  // namespace kivo::tunnel
