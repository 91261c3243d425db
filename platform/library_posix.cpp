#include "platform/library.h"

#include <dlfcn.h>

#include "platform/install_folder.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::platform {

Result<Library> Library::loadFromTrustedFolders(const std::string& fileName) {
  std::vector<std::filesystem::path> folders;
  if (auto exe = executablePath()) folders.push_back(exe->parent_path());
  folders.push_back(systemLibraryFolder());
  for (const auto& folder : folders) {
    // An absolute path keeps dlopen from searching anywhere else.
    const auto path = std::filesystem::absolute(folder / fileName);
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) continue;
    // Whoever could change the file would run their code in this process.
    if (auto error = checkOnlyAdministratorsWrite(path)) return *error;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return Library(handle);
    return Error{dlerror()};
  }
  return Error{fileName + " is neither beside the program nor in " +
               pathToUtf8(systemLibraryFolder())};
}

std::string Library::fileNameOf(std::string_view stem) {
  return "lib" + std::string(stem) + ".so";
}

void* Library::symbol(const char* name) const {
  return dlsym(_handle, name);
}

}  // namespace kivo::platform
