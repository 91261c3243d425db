#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::platform {

// Who steers the tunnel on Windows, in the system's security identifiers as text: the system
// and the Administrators always, with full access to the pipe; besides them `people`, the
// channel group's members as the group lists them now, with read and write only.

// One group of a caller's token, with its attributes as the token gives them.
struct TokenGroup {
  std::string sid;
  uint32_t attributes = 0;
};

struct CallerToken {
  std::string user;
  std::vector<TokenGroup> groups;
};

// The pipe's access list: nothing inherited, and without FILE_CREATE_PIPE_INSTANCE for
// `people`, so none of them can serve an instance of the name.
std::string channelSddl(std::span<const std::string> people);

// Whether the caller is the system, or its token holds Administrators or one of `people`
// enabled. A group kept only to deny (an administrator's token before elevation) does not
// count, just as the pipe's access list does not count it.
bool admitsCaller(std::span<const std::string> people, const CallerToken& caller);

// The refusal for `account` (DOMAIN\name), saying how the computer's owner lets it steer.
Error windowsChannelRefusal(const std::string& account, const std::string& group);

}  // namespace kivo::platform
