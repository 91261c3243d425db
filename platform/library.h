#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kivo::platform {

// A shared library loaded for the rest of the process's life (it is never unloaded).
class Library {
 public:
  // Loads `fileName` from the executable's own folder or the system library folder only:
  // never from the current folder or the search path. On Linux a library that anyone but root
  // could change is refused; the error says who could.
  static Result<Library> loadFromTrustedFolders(const std::string& fileName);
  // Loads `fileName` from `folder` only, with the same checks.
  static Result<Library> loadFromFolder(const std::filesystem::path& folder,
                                        const std::string& fileName);

  // The file name of a library called `stem` on this system ("tunnel.dll", "libtunnel.so").
  static std::string fileNameOf(std::string_view stem);
  // Whether `name` is the file name of a library on this system.
  static bool isLibraryFileName(const std::filesystem::path& name);
  // The libraries of the network adapter's driver that the tunnel library loads from its own
  // folder, by version: WireGuardNT's wireguard.dll or Wintun's wintun.dll. None on Linux,
  // where the tunnel needs none.
  static std::vector<std::string> adapterLibraryFileNames();

  void* symbol(const char* name) const;

 private:
  explicit Library(void* handle) : _handle(handle) {}
  static Result<Library> _open(const std::filesystem::path& file);

  void* _handle;
};

}  // namespace kivo::platform
