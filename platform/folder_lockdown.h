#pragma once

#include <filesystem>

#include "platform/error.h"

namespace kivo::platform {

// Makes `folder` and what it holds reachable only by the system account and administrators,
// who own it from then on. A link or junction in the folder's place is refused, never
// followed; what a stranger who owned the folder left in it is removed.
MaybeError lockDownFolder(const std::filesystem::path& folder);

// Removes `folder` with everything in it; links and junctions inside are removed, never
// followed. Nothing there is no failure.
MaybeError removeFolderTree(const std::filesystem::path& folder);

}  // namespace kivo::platform
