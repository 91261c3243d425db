/*
 * Writes a whole file with owner-only permissions, either in place or through a sibling file that
 * is renamed over the target. The second way builds on the first, then flushes the sibling, asks
 * the callback and renames. An error from the last step, the folder flush, comes when the new
 * content is already in place.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kivo::platform {

MaybeError writePrivateFile(const std::filesystem::path& path, std::string_view content) {
  const auto fail = [&] { return Error{path.string() + ": " + std::strerror(errno)}; };
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail();
  // An existing file keeps its mode through O_CREAT; owner-only is wanted either way.
  bool ok = fchmod(fd, 0600) == 0;
  // A write may take fewer bytes than offered: if 4 of 10 are taken, the next call starts at byte
  // 4.
  for (size_t done = 0; ok && done < content.size();) {
    const ssize_t wrote = write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<size_t>(wrote);
  }
  // close() may overwrite errno, so the earlier failure is restored before fail() reads it.
  const int savedErrno = errno;
  if (close(fd) != 0 && ok) return fail();
  errno = savedErrno;
  if (!ok) return fail();
  return std::nullopt;
}

namespace {

MaybeError _flush(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    const Error error{path.string() + ": " + std::strerror(errno)};
    if (fd >= 0) close(fd);
    return error;
  }
  close(fd);
  return std::nullopt;
}

}  // namespace

MaybeError replacePrivateFile(const std::filesystem::path& path, std::string_view content,
                              const std::function<MaybeError()>& beforeRename) {
  auto temporary = path;
  // In the same folder, hence normally the same file system, which rename() needs.
  temporary += ".new";
  if (auto error = writePrivateFile(temporary, content)) return error;
  MaybeError refused = _flush(temporary, O_RDONLY);
  if (!refused && beforeRename) refused = beforeRename();
  if (refused) {
    unlink(temporary.c_str());
    return refused;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const Error error{path.string() + ": " + std::strerror(errno)};
    unlink(temporary.c_str());
    return error;
  }
  // The rename itself reaches the disk with its folder.
  return _flush(path.parent_path().empty() ? "." : path.parent_path(), O_RDONLY | O_DIRECTORY);
}

}  // namespace kivo::platform
