#pragma once

#include "platform/error.h"

namespace kivo::platform {

// Lets the person who asked for the install (through pkexec or sudo), never root itself nor
// `nobody`, use the control channel from now on, making the channel's group first where it is
// missing. Nothing to do on Windows, where the channel admits every person logged on.
MaybeError allowInstallingPerson();

}  // namespace kivo::platform
