/*
 * Scans a request once, without recursion, before it is parsed. Bracket kinds are not paired, so
 * "[}" passes here.
 */
#include "daemon/request_shape.h"

namespace kivo::daemon {

bool isParsableRequest(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  int depth = 0;
  bool inString = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      // Steps over the escaped character, so the quote in \" does not end the string.
      if (c == '\\') ++at;
      if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > requestDepthLimit) return false;
    } else if ((c == ']' || c == '}') && --depth < 0) {
      // A closer without its opener: no JSON text at all.
      return false;
    }
  }
  return true;
}

}  // namespace kivo::daemon
