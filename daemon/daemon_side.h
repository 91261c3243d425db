#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::daemon {

// Where the Debian package puts the daemon side; the units it ships run the programs there.
inline constexpr char packagedProgramsFolder[] = "/usr/lib/kivo";

// The kivod that the services run as the system: the running one where only administrators
// can change its folder and the daemon side in it, else that of a copy of the daemon side
// (kivod, kivo-tunnel and the tunnel library) made in the trusted programs folder. Refused,
// with nothing written, where neither is only the administrators'; the error names who else
// could change what.
Result<std::filesystem::path> placeDaemonSide();

// Removes the copy that placeDaemonSide made in the trusted programs folder: the daemon side's
// files, and the folder when nothing else is left in it. Never the package's folder.
void removeDaemonSideCopy();

// The tunnel library and the libraries of the network adapter it loads beside it.
std::vector<std::string> tunnelLibraryFileNames();

// Whether only administrators can change `folder`, the daemon side in it and every library
// in it.
MaybeError checkDaemonSide(const std::filesystem::path& folder);

}  // namespace kivo::daemon
