/*
 * Loads libraries through LoadLibraryExW with explicit search flags, which replace the default
 * search order, so neither the current folder nor PATH is consulted. A bare file name is looked up
 * beside the program and in System32, while a library from a given folder goes through _open with
 * its full path.
 */
#include "platform/library.h"

#include <windows.h>

#include "platform/windows_api_win.h"

namespace kivo::platform {

Result<Library> Library::loadFromTrustedFolders(const std::string& fileName) {
  // The same restriction holds for the libraries it depends on.
  HMODULE module =
      LoadLibraryExW(toWide(fileName).c_str(), nullptr,
                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return Error{fileName + " could not be loaded"};
  return Library(module);
}

Result<Library> Library::_open(const std::filesystem::path& file) {
  // The folder of the library, then System32, for it and for what it depends on.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return lastError(file);
  return Library(module);
}

Result<Library> Library::loadFromFolder(const std::filesystem::path& folder,
                                        const std::string& fileName) {
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR requires a fully qualified path, so a relative folder is made
  // absolute first.
  return _open(std::filesystem::absolute(folder / fileName));
}

std::string Library::fileNameOf(std::string_view stem) {
  return std::string(stem) + ".dll";
}

bool Library::isLibraryFileName(const std::filesystem::path& name) {
  // Compared without regard to case, so TUNNEL.DLL counts as well.
  return _wcsicmp(name.extension().c_str(), L".dll") == 0;
}

std::vector<std::string> Library::adapterLibraryFileNames() {
  return {"wireguard.dll", "wintun.dll"};
}

void* Library::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(_handle), name));
}

}  // namespace kivo::platform
