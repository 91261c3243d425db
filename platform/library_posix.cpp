/*
 * Loads shared libraries with dlopen, by absolute path and only after checkOnlyAdministratorsWrite
 * has accepted the file. The two public loaders settle which folder holds the file, then both go
 * through _open, so the check sits in one place. The handle is never closed, which keeps the
 * addresses from symbol() valid.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include "platform/install_folder.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::platform {

Result<Library> Library::_open(const std::filesystem::path& file) {
  // An absolute path keeps dlopen from searching anywhere else.
  const auto path = std::filesystem::absolute(file);
  // Whoever could change the file would run their code in this process.
  if (auto error = checkOnlyAdministratorsWrite(path)) return *error;
  // RTLD_NOW resolves every function here, so a missing one fails the load instead of a later
  // call; RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return Library(handle);
  return Error{dlerror()};
}

namespace {

bool _exists(const std::filesystem::path& file) {
  std::error_code missing;
  return std::filesystem::exists(file, missing);
}

}  // namespace

Result<Library> Library::loadFromTrustedFolders(const std::string& fileName) {
  std::vector<std::filesystem::path> folders;
  if (auto exe = executablePath()) folders.push_back(exe->parent_path());
  folders.push_back(systemLibraryFolder());
  for (const auto& folder : folders) {
    // The first folder holding the file decides: when _open refuses it, that error is returned and
    // the next folder is not tried.
    if (_exists(folder / fileName)) return _open(folder / fileName);
  }
  return Error{fileName + " is neither beside the program nor in " +
               pathToUtf8(systemLibraryFolder())};
}

Result<Library> Library::loadFromFolder(const std::filesystem::path& folder,
                                        const std::string& fileName) {
  if (!_exists(folder / fileName)) return Error{pathToUtf8(folder / fileName) + " is missing"};
  return _open(folder / fileName);
}

std::string Library::fileNameOf(std::string_view stem) {
  return "lib" + std::string(stem) + ".so";
}

bool Library::isLibraryFileName(const std::filesystem::path& name) {
  const auto text = name.string();
  // The second test accepts versioned names such as libtunnel.so.1.
  return text.ends_with(".so") || text.find(".so.") != std::string::npos;
}

std::vector<std::string> Library::adapterLibraryFileNames() {
  return {};
}

void* Library::symbol(const char* name) const {
  return dlsym(_handle, name);
}

}  // namespace kivo::platform
