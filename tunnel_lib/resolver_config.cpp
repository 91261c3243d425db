/*
 * Swaps the resolver file's content for the tunnel's servers and back, with the marker at the top
 * of the file as the sign of whose content it is. Applying saves the original before the file is
 * touched; restoring deletes the backup last, so a run cut short can be repeated.
 */
#include "tunnel_lib/resolver_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace kivo::tunnel {

namespace {

// Compared byte for byte with the start of the file: after a change to this text, a file written
// with the old one would be taken for an original.
constexpr char _marker[] = "# Written by the Kivo tunnel while it is up.\n";

Error _systemError(const std::filesystem::path& path) {
  return Error{path.string() + ": " + std::strerror(errno)};
}

// Truncates and rewrites the file itself, keeping its inode, owner and mode.
MaybeError _writeInPlace(const std::filesystem::path& path, const std::string& content) {
  // Without O_CREAT a missing file is an error, and O_TRUNC empties it at once, so the content
  // must already be saved elsewhere.
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return _systemError(path);
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool ok = written == content.size() && fsync(fd) == 0;
  MaybeError error;
  // Taken before close, which may change errno.
  if (!ok) error = _systemError(path);
  close(fd);
  return error;
}

// Written beside, flushed, then renamed over: the backup is whole or absent, never half.
MaybeError _writeDurably(const std::filesystem::path& path, const std::string& content) {
  // In the same folder, because rename cannot cross file systems.
  const auto temporary = path.string() + ".new";
  if (auto error = platform::writePrivateFile(temporary, content)) return error;
  const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) return _systemError(path);
  // Flushing the folder makes the rename itself last through a power loss.
  const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return std::nullopt;
}

}  // namespace

ResolverConfig::ResolverConfig(std::filesystem::path file, std::filesystem::path backup)
    : _file(std::move(file)), _backup(std::move(backup)) {}

MaybeError ResolverConfig::apply(const std::vector<std::string>& nameServers) {
  const auto original = platform::readFile(_file);
  if (!original.ok()) return original.error();
  if (!original.value().starts_with(_marker)) {
    if (auto error = _writeDurably(_backup, original.value())) return error;
  }
  std::string content = _marker;
  for (const auto& server : nameServers) content += "nameserver " + server + "\n";
  return _writeInPlace(_file, content);
}

MaybeError ResolverConfig::restore() {
  const auto original = platform::readFile(_backup);
  // No readable backup means nothing to put back, which counts as success.
  if (!original.ok()) return std::nullopt;
  const auto current = platform::readFile(_file);
  if (current.ok() && current.value().starts_with(_marker)) {
    if (auto error = _writeInPlace(_file, original.value())) return error;
  }
  // Reached only once the original is back or the file is no longer ours; a failed write above
  // keeps the backup for another try.
  if (unlink(_backup.c_str()) != 0) return _systemError(_backup);
  return std::nullopt;
}

bool ResolverConfig::ours() const {
  const auto current = platform::readFile(_file);
  return current.ok() && current.value().starts_with(_marker);
}

}  // namespace kivo::tunnel
