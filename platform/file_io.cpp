#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/text_encoding.h"

namespace kivo::platform {

Result<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{pathToUtf8(path) + ": " + std::strerror(errno)};
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return Error{pathToUtf8(path) + ": read failed"};
  return content.str();
}

}  // namespace kivo::platform
