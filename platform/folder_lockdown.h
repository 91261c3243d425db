#pragma once

#include <filesystem>

#include "platform/error.h"

namespace kivo::platform {

// Makes `folder` and what it holds reachable only by the system account and administrators.
MaybeError lockDownFolder(const std::filesystem::path& folder);

}  // namespace kivo::platform
