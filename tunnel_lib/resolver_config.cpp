#include "tunnel_lib/resolver_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_io.h"

namespace kivo::tunnel {

namespace {

// Compared byte for byte with the start of the file: after a change to this text, a file written
// with the old one would be taken for an original.
constexpr char _marker[] = "# Written by the Kivo tunnel while it is up.\n";

Error _systemError(const std::filesystem::path& path) {
  return Error{path.string() + ": " + std::strerror(errno)};
}

bool _writeAll(int fd, const std::string& content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return fsync(fd) == 0;
}

void _syncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Truncates and rewrites the file itself, keeping its inode, owner and mode. Only ever with
// the backup already safe: a write cut short here leaves a file taken for ours.
MaybeError _writeInPlace(const std::filesystem::path& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return _systemError(path);
  MaybeError error;
  if (!_writeAll(fd, content)) error = _systemError(path);
  close(fd);
  return error;
}

// Written beside, flushed, then renamed over: the file is whole or as it was, never half.
// A link to another program's file stays a link: that file is the one replaced.
MaybeError _replace(const std::filesystem::path& file, const std::string& content) {
  std::error_code failure;
  auto target = file;
  if (std::filesystem::is_symlink(file, failure)) {
    if (auto resolved = std::filesystem::canonical(file, failure); !failure) target = resolved;
  }
  // A file mounted on its own cannot be renamed over: no temporary beside it then.
  struct statx mount {};
  if (statx(AT_FDCWD, target.c_str(), 0, STATX_BASIC_STATS, &mount) == 0 &&
      (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
      (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
    return _writeInPlace(target, content);
  }
  struct stat info {};
  const bool existed = stat(target.c_str(), &info) == 0;
  auto temporary =
      (target.parent_path() / ("." + target.filename().string() + ".kivo-XXXXXX")).string();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder we may not write (a service's read-only /etc around a writable file).
    if (errno == EROFS || errno == EACCES || errno == EPERM) return _writeInPlace(target, content);
    return _systemError(target.parent_path());
  }
  // Owner and mode as the file had them: every program that looks names up reads it.
  fchmod(fd, existed ? info.st_mode & 07777 : 0644);
  if (existed) (void)!fchown(fd, info.st_uid, info.st_gid);
  const bool written = _writeAll(fd, content);
  const int cause = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    const int renameCause = written ? errno : cause;
    unlink(temporary.c_str());
    // A bind-mounted file cannot be renamed over.
    if (written && (renameCause == EBUSY || renameCause == EXDEV)) {
      return _writeInPlace(target, content);
    }
    errno = renameCause;
    return _systemError(target);
  }
  _syncFolder(target.parent_path());
  return std::nullopt;
}

// One line of the record: the size and a hash of a content we wrote.
std::string _fingerprint(const std::string& content) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : content) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  char line[48];
  std::snprintf(line, sizeof line, "%zu %016llx\n", content.size(),
                static_cast<unsigned long long>(hash));
  return line;
}

bool _recorded(const std::string& record, const std::string& content) {
  return ("\n" + record).find("\n" + _fingerprint(content)) != std::string::npos;
}

// Ours whole or cut short, which includes an empty file and one whose blocks a power loss
// left zero-filled.
bool _carriesOurs(const std::string& content) {
  const std::string_view marker = _marker;
  return content.find_first_not_of('\0') == std::string::npos || content.starts_with(marker) ||
         marker.starts_with(content);
}

// Written by another program: neither ours nor the original cut short by a restore in place.
bool _theirs(const std::string& current, const std::string& original) {
  if (_carriesOurs(current)) return false;
  return current.size() >= original.size() || !original.starts_with(current);
}

}  // namespace

ResolverConfig::ResolverConfig(std::filesystem::path file, std::filesystem::path backup)
    : _file(std::move(file)), _backup(std::move(backup)), _written(_backup.string() + ".written") {}

MaybeError ResolverConfig::apply(const std::vector<std::string>& nameServers) {
  std::string content = _marker;
  for (const auto& server : nameServers) content += "nameserver " + server + "\n";
  const auto current = platform::readFile(_file);
  if (!current.ok()) return current.error();
  const auto backup = platform::readFile(_backup);
  // Without a backup, the file is the person's unless it is ours from a run whose backup is
  // gone: ours is never taken for the original.
  const bool takeBackup = backup.ok() ? _theirs(current.value(), backup.value())
                                      : !current.value().starts_with(_marker);
  std::string record;
  if (takeBackup) {
    if (auto error = platform::replacePrivateFile(_backup, current.value())) return error;
  } else if (auto before = platform::readFile(_written); before.ok()) {
    record = std::move(before).value();
  }
  // Recorded before it is written, so a file cut short is always one we know.
  if (!_recorded(record, content)) {
    if (auto error = platform::replacePrivateFile(_written, record + _fingerprint(content)))
      return error;
  }
  return _replace(_file, content);
}

MaybeError ResolverConfig::restore() {
  std::error_code ignored;
  const auto original = platform::readFile(_backup);
  if (!original.ok()) {
    std::filesystem::remove(_written, ignored);
    return std::nullopt;
  }
  const auto current = platform::readFile(_file);
  if (!current.ok() || !_theirs(current.value(), original.value())) {
    if (auto error = _replace(_file, original.value())) return error;
  }
  std::filesystem::remove(_written, ignored);
  if (unlink(_backup.c_str()) != 0) return _systemError(_backup);
  return std::nullopt;
}

bool ResolverConfig::ours() const {
  const auto current = platform::readFile(_file);
  if (!current.ok()) return false;
  const auto record = platform::readFile(_written);
  if (!record.ok()) return current.value().starts_with(_marker);
  return _recorded(record.value(), current.value());
}

}  // namespace kivo::tunnel
