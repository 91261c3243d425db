#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// The machine-wide program data folder: the ProgramData variable when it is set, else the
// system's own (on Linux /var/lib).
std::filesystem::path programDataFolder();

// Where the system keeps its own libraries (System32 on Windows).
std::filesystem::path systemLibraryFolder();

// The full path of the running executable, when the system can tell it.
std::optional<std::filesystem::path> executablePath();

// Where the daemon's control channel listens: on Windows the named pipe, on Linux a socket in
// KIVO_RUNTIME_DIR when that is set, else in /run/kivo.
std::filesystem::path controlChannelPath();

// The file name of a program called `stem` on this system ("kivo-tunnel.exe", "kivo-tunnel").
std::string executableFileName(std::string_view stem);

}  // namespace kivo::platform
