#pragma once

#include <cstdint>
#include <string_view>

namespace kivo::platform {

// The user ids the system hands out to people's own accounts.
struct UidRange {
  uint32_t first = 1000;
  uint32_t last = 60000;
};

// The range that UID_MIN and UID_MAX of a login.defs text set; the system's defaults where
// they are missing, not decimal, or make no range.
UidRange personUidRange(std::string_view loginDefs);

// Root, or an ordinary user account in the range of this machine's /etc/login.defs. Service
// and system accounts, `nobody` among them, are not people.
bool isRootOrPerson(uint32_t uid);

}  // namespace kivo::platform
