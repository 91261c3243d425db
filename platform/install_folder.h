#pragma once

#include <filesystem>

#include "platform/error.h"

namespace kivo::platform {

// Whether only administrators (and the system) can change `path`, a folder or file whose
// programs privileged code runs. The error names what others could change. On Linux root must
// own the path and every folder above it, none writable by group or others (a sticky folder
// above it, as /tmp, may be), following every link to what it leads to.
MaybeError checkOnlyAdministratorsWrite(const std::filesystem::path& path);

}  // namespace kivo::platform
