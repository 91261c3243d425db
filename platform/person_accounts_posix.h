#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kivo::platform {

// The kernel's overflow id: `nobody`, and what an id from outside the namespace shows as.
inline constexpr uint32_t nobodyUid = 65534;

// The group whose members may use the control channel besides root: kivo (in a build for
// tests, KIVO_CHANNEL_GROUP when set).
std::string channelGroup();
bool channelGroupExists();

// The group ids that login.defs (its text `loginDefs`) keeps for system groups: SYS_GID_MIN to
// SYS_GID_MAX, each where it says, else 0 and 999.
struct GroupIds {
  uint32_t first = 0;
  uint32_t last = 999;
  bool operator==(const GroupIds&) const = default;
};
GroupIds systemGroupIds(std::string_view loginDefs);

// Refuses a channel group that exists but is not a system group: a person's own group of that
// name, whose members that person chooses.
MaybeError checkChannelGroupIsSystem();

// The name of the account `uid`, when the account database knows it.
std::optional<std::string> accountName(uint32_t uid);

// Whether `uid` may use the control channel: root, or an account in the channel's group as the
// group database has it now (its primary group or a listed member), so that an account added
// to it is served without logging in again. Without the group only root may; `nobody` never.
bool mayUseChannel(uint32_t uid);

// The refusal that an account which may not use the channel gets, saying what to do.
Error channelRefusal(uint32_t uid);

}  // namespace kivo::platform
