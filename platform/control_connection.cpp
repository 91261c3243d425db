/*
 * Gathers one line from as many reads as it takes, keeping what came before an end or failure.
 */
#include "platform/control_connection.h"

#include <array>

namespace kivo::platform {

ControlConnection::Line ControlConnection::readLine(size_t limit) {
  Line line;
  std::array<char, 8192> buffer;
  for (;;) {
    const auto got = read(buffer);
    if (!got.ok() || got.value() == 0) return line;
    const std::string_view chunk(buffer.data(), got.value());
    const auto end = chunk.find('\n');
    line.bytes.append(chunk.substr(0, end == std::string_view::npos ? chunk.size() : end + 1));
    // The LF counts: with a limit of 10, ten characters and a LF are too long.
    if (line.bytes.size() > limit) {
      line.tooLong = true;
      return line;
    }
    if (end != std::string_view::npos) return line;
  }
}

}  // namespace kivo::platform
