#pragma once

#include <filesystem>

#include "platform/error.h"

namespace kivo::daemon {

// The person's intent for this machine's traffic, kept by the manager service, which outlives
// every tunnel it starts: from a connect until the explicit disconnect nothing leaves but the
// tunnel, whether its processes live or not. The tunnel library beside this program does the
// work; a library without these entries (WireGuard's own on Windows) keeps its own firewall.

// Puts the firewall up for the configuration at `config` (written already), or moves it to
// that configuration's endpoint in one step, and keeps it up.
MaybeError holdLockdown(const std::filesystem::path& config);

// The one teardown: the firewall and whatever a tunnel of `config` left behind, with or
// without a live tunnel process; idempotent.
MaybeError releaseLockdown(const std::filesystem::path& config);

// Whether the firewall for `config` was put up since the machine last started and not taken
// down since: a manager restarted after a crash then keeps it, whatever the tunnel does.
bool lockdownHeldThisBoot(const std::filesystem::path& config);

}  // namespace kivo::daemon
