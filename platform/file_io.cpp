#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/text_encoding.h"

namespace kivo::platform {

Result<std::string> readFile(const std::filesystem::path& path, size_t limit) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{pathToUtf8(path) + ": " + std::strerror(errno)};
  std::string content;
  char buffer[8192];
  while (file) {
    // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
    const size_t wanted = std::min(sizeof buffer - 1, limit - content.size()) + 1;
    file.read(buffer, static_cast<std::streamsize>(wanted));
    content.append(buffer, static_cast<size_t>(file.gcount()));
    if (content.size() > limit) return Error{pathToUtf8(path) + ": larger than expected"};
  }
  if (file.bad()) return Error{pathToUtf8(path) + ": read failed"};
  return content;
}

}  // namespace kivo::platform
