#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// The machine-wide program data folder: the ProgramData variable when it is set (on Linux
// only in a build for tests), else the system's own (on Linux /var/lib).
std::filesystem::path programDataFolder();

// Where the system keeps its own libraries (System32 on Windows).
std::filesystem::path systemLibraryFolder();

// The full path of the running executable, when the system can tell it.
std::optional<std::filesystem::path> executablePath();

// Where the daemon's control channel listens: on Windows the named pipe, on Linux a socket in
// /run/kivo (in a build for tests, in KIVO_RUNTIME_DIR when that is set).
std::filesystem::path controlChannelPath();

// Where an install copies the daemon side when its own folder is not the administrators'
// alone, so the services run only what root owns: /usr/local/lib/kivo on Linux (in a build
// for tests, KIVO_PROGRAMS_DIR when that is set). None on Windows, where install refuses.
std::optional<std::filesystem::path> trustedProgramsFolder();

// The file name of a program called `stem` on this system ("kivo-tunnel.exe", "kivo-tunnel").
std::string executableFileName(std::string_view stem);

}  // namespace kivo::platform
