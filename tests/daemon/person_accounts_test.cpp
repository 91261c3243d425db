#include "platform/person_accounts_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace kivo::platform {
namespace {

// Against the machine's own account database: daemon (1) has the group daemon as its primary
// group, nobody the group nogroup.
TEST(PersonAccountsTest, TheChannelsGroupDecidesAndNobodyNeverGetsIn) {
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

}  // namespace
}  // namespace kivo::platform
