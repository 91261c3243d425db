/*
 * Checks who may use the channel, by user id and the group named in KIVO_CHANNEL_GROUP, and how
 * the system group range is read from login.defs text. The first test depends on the host's
 * accounts and changes the process environment, which it clears at the end.
 */
#include "platform/person_accounts_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace kivo::platform {
namespace {

// Against the machine's own account database: daemon (1) has the group daemon as its primary
// group, nobody the group nogroup.
TEST(PersonAccountsTest, TheChannelsGroupDecidesAndNobodyNeverGetsIn) {
  // Uid 0 gets in even when the group doesn't exist.
  const struct {
    const char* group;
    uint32_t uid;
    bool admitted;
  } cases[] = {
      {"daemon", 1, true},
      {"daemon", 2, false},
      {"nogroup", nobodyUid, false},
      {"kivo-no-such-group", 1, false},
      {"kivo-no-such-group", 0, true},
      {"daemon", 0, true},
      {"daemon", 4'000'000'000u, false},
  };
  for (const auto& c : cases) {
    setenv("KIVO_CHANNEL_GROUP", c.group, 1);
    EXPECT_EQ(mayUseChannel(c.uid), c.admitted) << c.group << " " << c.uid;
  }
  unsetenv("KIVO_CHANNEL_GROUP");
}

TEST(PersonAccountsTest, SystemGroupsAreThoseLoginDefsSets) {
  // Missing, commented-out, malformed or negative values, and longer key names, leave the defaults
  // 0 and 999.
  const std::pair<const char*, GroupIds> cases[] = {
      {"", {0, 999}},
      {"GID_MIN 1000\n#SYS_GID_MIN 100\n#SYS_GID_MAX 999\n", {0, 999}},
      {"SYS_GID_MIN\t\t 101\nSYS_GID_MAX 499\n", {101, 499}},
      {"  SYS_GID_MAX 1999 \n", {0, 1999}},
      {"SYS_GID_MAX 12x\nSYS_GID_MIN -5\nSYS_GID_MAXIMUM 5\n", {0, 999}},
  };
  for (const auto& [text, ids] : cases) EXPECT_EQ(systemGroupIds(text), ids) << text;
}

}  // namespace
}  // namespace kivo::platform
