/*
 * Succeeds at once here, without touching an account or group.
 */
#include "platform/channel_access.h"

namespace kivo::platform {

MaybeError allowInstallingPerson() {
  return std::nullopt;
}

}  // namespace kivo::platform
