/*
 * Supplies the placeholder texts and coordinates held before an answer arrives.
 */
#include "model/seen.h"

namespace kivo {

Seen Seen::unknown() {
  return {QStringLiteral("Your real address"), QStringLiteral("Your location"), 20.0, 10.0};
}

}  // namespace kivo
