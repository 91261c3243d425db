#pragma once

#include <filesystem>
#include <string_view>

#include "platform/error.h"

namespace kivo::daemon {

// The firewall of the person's connection, held by the manager service, which outlives every
// tunnel it starts: from a connect until the explicit disconnect nothing leaves but the
// tunnel, whether its processes live or not. On Linux the tunnel library beside this program
// does the work; on Windows the manager's own packet filter does.

// Which address of the endpoint the firewall lets out.
enum class EndpointAddress {
  // Looked up now (through the old tunnel when one runs), else the one let out before: a
  // connect.
  lookUp,
  // The one let out before, which a running tunnel uses: a hold taken up again.
  asLetOut,
};

// Puts the firewall up for `configText`, the configuration that is to be written to `config`,
// or moves it there in one step, and keeps it up.
MaybeError holdLockdown(const std::filesystem::path& config, std::string_view configText,
                        EndpointAddress endpoint);

// The one teardown, by the tunnel library in `libraryFolder`: the firewall and whatever a
// tunnel of `config` left behind, with or without a live tunnel process; idempotent. A library
// that is missing or refused is an error: then nothing could be taken down.
MaybeError releaseLockdown(const std::filesystem::path& config,
                           const std::filesystem::path& libraryFolder);

}  // namespace kivo::daemon
