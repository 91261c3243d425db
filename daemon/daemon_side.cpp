#include "daemon/daemon_side.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/install_folder.h"
#include "platform/library.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {}  // namespace

std::vector<std::string> tunnelLibraryFileNames() {
  std::vector<std::string> names{platform::Library::fileNameOf("tunnel")};
  for (auto& adapter : platform::Library::adapterLibraryFileNames()) {
    names.push_back(std::move(adapter));
  }
  return names;
}

namespace {

std::vector<std::string> _daemonSideFiles() {
  std::vector<std::string> names{platform::executableFileName("kivod"),
                                 platform::executableFileName("kivo-tunnel")};
  for (auto& library : tunnelLibraryFileNames()) names.push_back(std::move(library));
  return names;
}

// The name a file is copied under before it replaces the old one.
std::string _partialName(const std::string& name) {
  return "." + name + ".new";
}

Error _fileError(const std::filesystem::path& path, const std::error_code& failure) {
  return Error{platform::pathToUtf8(path) + ": " + failure.message()};
}

// Each file lands whole under its name: a program still running from the old one keeps it.
MaybeError _copyDaemonSide(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code failure;
  // Only the last folder: one made on the way would take the caller's umask.
  fs::create_directory(to, failure);
  if (failure) return _fileError(to, failure);
  fs::permissions(to, fs::perms(0755), failure);
  if (failure) return _fileError(to, failure);
  for (const auto& name : _daemonSideFiles()) {
    const auto source = from / name;
    if (!fs::exists(source, failure)) continue;
    const auto copy = to / _partialName(name);
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing, failure);
    if (!failure) fs::permissions(copy, fs::perms(0755), failure);
    if (!failure) fs::rename(copy, to / name, failure);
    if (failure) {
      std::error_code ignored;
      fs::remove(copy, ignored);
      return _fileError(to / name, failure);
    }
  }
  return std::nullopt;
}

}  // namespace

MaybeError checkDaemonSide(const std::filesystem::path& folder) {
  if (auto error = platform::checkOnlyAdministratorsWrite(folder)) return error;
  for (const auto& name : _daemonSideFiles()) {
    const auto path = folder / name;
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) continue;
    if (auto error = platform::checkOnlyAdministratorsWrite(path)) return error;
  }
  // The loader takes a library that a program imports from the program's folder first.
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    if (!platform::Library::isLibraryFileName(entry.path().filename())) continue;
    if (auto error = platform::checkOnlyAdministratorsWrite(entry.path())) return error;
  }
  if (failure) return _fileError(folder, failure);
  return std::nullopt;
}

Result<std::filesystem::path> placeDaemonSide() {
  const auto running = platform::executablePath();
  if (!running) return Error{"The path of the running program could not be determined."};
#ifdef KIVO_DEV_OVERRIDES
  // Wine keeps no owners or access lists of files, so there no folder could pass: its test
  // runs ask for the check to be left out.
  if (const char* unchecked = std::getenv("KIVO_UNCHECKED_PROGRAMS_FOLDER");
      unchecked && *unchecked) {
    return *running;
  }
#endif
  const auto own = running->parent_path();
  auto refused = checkDaemonSide(own);
  if (!refused) return *running;
  const auto trusted = platform::trustedProgramsFolder();
  if (!trusted) return *refused;
  // Nothing is written where others could change it, nor left half there for the services.
  std::error_code missing;
  const bool made = std::filesystem::exists(*trusted, missing);
  if (auto error =
          platform::checkOnlyAdministratorsWrite(made ? *trusted : trusted->parent_path())) {
    return *error;
  }
  if (auto error = _copyDaemonSide(own, *trusted)) return *error;
  if (auto error = checkDaemonSide(*trusted)) return *error;
  return *trusted / platform::executableFileName("kivod");
}

void removeDaemonSideCopy() {
  const auto trusted = platform::trustedProgramsFolder();
  if (!trusted) return;
  const auto folder = trusted->lexically_normal();
  if (folder == std::filesystem::path(packagedProgramsFolder).lexically_normal()) return;
  std::error_code ignored;
  for (const auto& name : _daemonSideFiles()) {
    std::filesystem::remove(folder / name, ignored);
    std::filesystem::remove(folder / _partialName(name), ignored);
  }
  // Only an empty folder goes: whatever else is in it is not ours.
  std::filesystem::remove(folder, ignored);
}

}  // namespace kivo::daemon
