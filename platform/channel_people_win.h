#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/windows_api_win.h"

namespace kivo::platform {

// The local group whose members steer the tunnel besides the system and the Administrators.
std::string channelGroup();

// The security identifiers of the group's members as the group lists them now, so that a
// person added to it is served without signing in again; empty without the group.
std::vector<std::string> channelPeople();

// The refusal that `token`'s account gets.
Error channelRefusal(HANDLE token);

}  // namespace kivo::platform
