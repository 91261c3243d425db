#pragma once

#include <string_view>

#include "platform/error.h"

namespace kivo::platform {

// Lets the person who asked for the install use the control channel from now on, making the
// channel's group first where it is missing. On Linux the person is the one pkexec or sudo
// names, never root itself nor `nobody`; on Windows the one signed in to the session, also
// where an administrator elevated the install over their shoulder.
MaybeError allowInstallingPerson();

// The words every refusal of the channel begins with; what follows them is for the person.
inline constexpr std::string_view channelRefusalPrefix = "Permission denied: ";
inline bool isChannelRefusal(const Error& error) {
  return error.message.starts_with(channelRefusalPrefix);
}

}  // namespace kivo::platform
