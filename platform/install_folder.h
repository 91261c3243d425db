#pragma once

#include <filesystem>

#include "platform/error.h"

namespace kivo::platform {

// Whether only administrators (and the system) can change `path`, a folder or file whose
// programs privileged code runs. The error names what others could change.
MaybeError checkOnlyAdministratorsWrite(const std::filesystem::path& path);

}  // namespace kivo::platform
