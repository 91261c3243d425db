// Who steers the tunnel on Windows, decided from tokens made up here: the system keeps no
// second account for a test to call from, so the decision is tried on every kind of token.
#include "platform/channel_admission.h"

#include <gtest/gtest.h>

namespace kivo::platform {
namespace {

constexpr uint32_t mandatoryEnabled = 0x7;  // mandatory, enabled by default, enabled
constexpr uint32_t denyOnly = 0x10;
constexpr uint32_t disabled = 0x0;

const std::string administrators = "S-1-5-32-544";
const std::string users = "S-1-5-32-545";
const std::string interactive = "S-1-5-4";
const std::string ann = "S-1-5-21-1-2-3-1001";
const std::string bob = "S-1-5-21-1-2-3-1002";
const std::string kivoUsers = "S-1-5-21-1-2-3-1010";
const std::string nestedGroup = "S-1-5-21-1-2-3-1011";

TEST(ChannelAdmissionTest, SystemAdministratorsAndThePeopleOfTheGroupSteerOthersDoNot) {
  // Ann and the nested group are what the channel group lists.
  const std::vector<std::string> people{ann, nestedGroup};
  const std::vector<TokenGroup> everyone{{users, mandatoryEnabled},
                                         {interactive, mandatoryEnabled}};
  auto with = [&](std::vector<TokenGroup> more) {
    more.insert(more.end(), everyone.begin(), everyone.end());
    return more;
  };
  struct Case {
    const char* who;
    CallerToken token;
    bool admitted;
  };
  for (const Case& c : {
           Case{"the system", {"S-1-5-18", {{administrators, 0xf}}}, true},
           Case{"an elevated administrator", {bob, with({{administrators, 0xf}})}, true},
           // The token of an administrator before elevation keeps the group only to deny.
           Case{"an administrator before elevation",
                {bob, with({{administrators, denyOnly}})},
                false},
           Case{"a group member, also before signing in again", {ann, everyone}, true},
           Case{"a member of a group in the group",
                {bob, with({{nestedGroup, mandatoryEnabled}})},
                true},
           Case{"a group disabled in the token", {bob, with({{nestedGroup, disabled}})}, false},
           Case{"another person signed in", {bob, everyone}, false},
           // Out of the list now: the group in a token from before no longer counts.
           Case{"a person taken out of the group",
                {bob, with({{kivoUsers, mandatoryEnabled}})},
                false},
           Case{"a token without user or groups", {"", {}}, false},
       }) {
    EXPECT_EQ(admitsCaller(people, c.token), c.admitted) << c.who;
  }
}

TEST(ChannelAdmissionTest, PipeAccessListGrantsThePeopleReadAndWriteWithoutNewInstances) {
  EXPECT_EQ(channelSddl({}), "D:P(A;;GA;;;SY)(A;;GA;;;BA)");
  const std::vector<std::string> people{ann, nestedGroup};
  EXPECT_EQ(channelSddl(people), "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x12019b;;;" + ann +
                                     ")(A;;0x12019b;;;" + nestedGroup + ")");
}

TEST(ChannelAdmissionTest, RefusalSaysWhoAndHowTheOwnerLetsThemIn) {
  EXPECT_EQ(windowsChannelRefusal("PC\\bob", "Kivo Users").message,
            "Permission denied: the account PC\\bob may not use Kivo on this computer. Ask the "
            "computer's owner to add it to the group Kivo Users (net localgroup \"Kivo Users\" "
            "\"PC\\bob\" /add).");
}

}  // namespace
}  // namespace kivo::platform
