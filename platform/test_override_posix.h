#pragma once

#include <filesystem>
#include <optional>

namespace kivo::platform {

// The folder that the environment variable `name` gives, in a build for tests only: the
// package's build reads nothing from the environment of whoever starts root's processes.
std::optional<std::filesystem::path> testOverride(const char* name);

}  // namespace kivo::platform
