#include "platform/person_accounts_posix.h"

#include <gtest/gtest.h>

namespace kivo::platform {
namespace {

TEST(PersonAccountsTest, TheRangeComesFromLoginDefsOrTheDefaults) {
  const struct {
    const char* text;
    uint32_t first, last;
  } cases[] = {
      {"", 1000, 60000},
      {"UID_MIN 500\nUID_MAX 2000\n", 500, 2000},
      {"  UID_MIN\t\t2000  \r\n#UID_MAX 10\nUID_MAX # 3\n", 2000, 60000},
      {"SYS_UID_MIN 5\nUID_MINIMUM 7\nXUID_MAX 9\n", 1000, 60000},
      {"UID_MIN 0x10\nUID_MAX -5\n", 1000, 60000},
      {"UID_MIN 99999999999\n", 1000, 60000},
      {"UID_MIN\n", 1000, 60000},
      // No range that takes in root, and none that is empty.
      {"UID_MIN 0\nUID_MAX 10\n", 1000, 60000},
      {"UID_MIN 5000\nUID_MAX 4000\n", 1000, 60000},
      {"UID_MIN 10\nUID_MIN 20\n", 20, 60000},
  };
  for (const auto& c : cases) {
    const auto range = personUidRange(c.text);
    EXPECT_EQ(range.first, c.first) << c.text;
    EXPECT_EQ(range.last, c.last) << c.text;
  }
}

TEST(PersonAccountsTest, RootIsAdmittedAndNobodyNever) {
  EXPECT_TRUE(isRootOrPerson(0));
  EXPECT_FALSE(isRootOrPerson(65534));
  EXPECT_FALSE(isRootOrPerson(1));
}

}  // namespace
}  // namespace kivo::platform
