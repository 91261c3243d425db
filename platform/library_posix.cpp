#include "platform/library.h"

#include <dlfcn.h>

#include "platform/system_folders.h"

namespace kivo::platform {

std::optional<Library> Library::loadFromTrustedFolders(const std::string& fileName) {
  std::vector<std::filesystem::path> folders;
  if (auto exe = executablePath()) folders.push_back(exe->parent_path());
  folders.push_back(systemLibraryFolder());
  for (const auto& folder : folders) {
    // An absolute path keeps dlopen from searching anywhere else.
    const auto path = std::filesystem::absolute(folder / fileName);
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return Library(handle);
  }
  return std::nullopt;
}

std::string Library::fileNameOf(std::string_view stem) {
  return "lib" + std::string(stem) + ".so";
}

void* Library::symbol(const char* name) const {
  return dlsym(_handle, name);
}

}  // namespace kivo::platform
