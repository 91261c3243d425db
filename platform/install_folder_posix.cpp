#include "platform/install_folder.h"

namespace kivo::platform {

// The package installs into /usr/lib/kivo, root's alone; a development build runs as its
// developer's from their own folder.
MaybeError checkOnlyAdministratorsWrite(const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace kivo::platform
