/*
 * Finds a header by exact comparison with its lower-case name; the first of several wins.
 */
#include "http_request.h"

namespace kivo::dev {

QByteArray HttpRequest::header(const QByteArray& lowerCaseName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerCaseName) return value;
  }
  return {};
}

}  // namespace kivo::dev
