#pragma once

#include <filesystem>

#include "daemon/packet_filter.h"

namespace kivo::daemon {

// The Windows Filtering Platform's engine on this PC.
EngineOpened openWindowsFilterEngine();

// A test build's double: it keeps what is placed in `log` with ".state" for its extension,
// as the engine keeps persistent objects, and notes every change in `log`, each commit with
// the state of the tunnel service at that moment. While `log` with ".refuse" for its extension
// exists, it refuses every filter.
EngineOpened openRecordingFilterEngine(const std::filesystem::path& log);

}  // namespace kivo::daemon
