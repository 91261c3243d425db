#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::tunnel {

// The system resolver's name servers while the tunnel is up. The person's file is kept in a
// backup beside the tunnel's configuration before anything changes, with a record of what we
// wrote beside it, so neither a crash nor a write cut short can take ours (or an empty file)
// for theirs. The file is replaced by a rename; where it cannot be (a bind mount, a read-only
// folder around a writable file), it is written in place, the backup already safe.
class ResolverConfig {
 public:
  ResolverConfig(std::filesystem::path file, std::filesystem::path backup);

  // The backup is taken from the file unless it holds ours, whole or cut short; then the one
  // taken before stays. Another program's file written since replaces it.
  MaybeError apply(const std::vector<std::string>& nameServers);
  // Puts the original back when a backup exists, unless another program has written the file
  // since: theirs is kept. An empty or cut-short file counts as ours. Either way the backup
  // goes.
  MaybeError restore();

  // Whether the file holds exactly what we wrote (another program may have rewritten it, or a
  // write of ours been cut short).
  bool ours() const;
  const std::filesystem::path& path() const { return _file; }

 private:
  std::filesystem::path _file;
  std::filesystem::path _backup;
  std::filesystem::path _written;  // sizes and hashes of what we wrote since the backup
};

}  // namespace kivo::tunnel
