#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::tunnel {

// The system resolver's name servers while the tunnel is up. The original file is kept in a
// backup beside the tunnel's configuration before it changes, so a crash cannot lose it, and
// is written back in place: the file may be a bind mount that nothing can be renamed over.
class ResolverConfig {
 public:
  ResolverConfig(std::filesystem::path file, std::filesystem::path backup);

  // A file that already carries our servers is never taken for the original: the backup
  // made before it stays.
  MaybeError apply(const std::vector<std::string>& nameServers);
  // Puts the original back when a backup exists, unless someone else has rewritten the file
  // since; then theirs is kept. Either way the backup goes.
  MaybeError restore();

  // Whether the file holds the servers we wrote (another program may have rewritten it).
  bool ours() const;
  const std::filesystem::path& path() const { return _file; }

 private:
  std::filesystem::path _file;
  std::filesystem::path _backup;
};

}  // namespace kivo::tunnel
