/*
 * Ties an exclusive flock to the object's life: open() waits for the lock, and the destructor
 * gives it up by closing the descriptor. Reads and writes pass their own offsets, so the shared
 * file position plays no part. readAll() and replace() can therefore follow each other in either
 * order.
 */
#include "platform/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivo::platform {

namespace {

Error _errno(const std::filesystem::path& path) {
  return Error{path.string() + ": " + std::strerror(errno)};
}

}  // namespace

Result<LockedFile> LockedFile::open(const std::filesystem::path& path) {
  // Without O_CLOEXEC a program executed meanwhile would inherit the descriptor and keep the lock
  // after this object closed its own.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return _errno(path);
  // flock locks belong to the open file, so threads of one process exclude each other too.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Taken before close(), which may change errno.
    const Error error = _errno(path);
    close(fd);
    return error;
  }
  return LockedFile(path, fd);
}

LockedFile::LockedFile(std::filesystem::path path, intptr_t handle)
    : _path(std::move(path)), _handle(handle) {}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : _path(std::move(other._path)), _handle(other._handle) {
  other._handle = -1;
}

LockedFile::~LockedFile() {
  if (_handle >= 0) close(static_cast<int>(_handle));
}

Result<std::string> LockedFile::readAll(size_t limit) const {
  std::string content;
  char buffer[4096];
  for (off_t offset = 0;;) {
    // Wants one byte past the limit: with limit 10 the first read asks for 11, and getting 11
    // means too large. With SIZE_MAX the minimum is 4095, so the sum cannot overflow.
    const size_t wanted = std::min(sizeof buffer - 1, limit - content.size()) + 1;
    const ssize_t got = pread(static_cast<int>(_handle), buffer, wanted, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return _errno(_path);
    if (got == 0) return content;
    content.append(buffer, static_cast<size_t>(got));
    if (content.size() > limit) return Error{_path.string() + ": larger than expected"};
    offset += got;
  }
}

MaybeError LockedFile::replace(std::string_view content) {
  const int fd = static_cast<int>(_handle);
  // The mode passed to open() applies only to a new file; this narrows one that existed already.
  if (ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) return _errno(_path);
  for (size_t done = 0; done < content.size();) {
    const ssize_t wrote =
        pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return _errno(_path);
    done += static_cast<size_t>(wrote);
  }
  if (fsync(fd) != 0) return _errno(_path);
  return std::nullopt;
}

}  // namespace kivo::platform
