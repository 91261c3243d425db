#include "platform/channel_admission.h"

#include <algorithm>

#include "platform/channel_access.h"

namespace kivo::platform {

namespace {

constexpr char _system[] = "S-1-5-18";
constexpr char _administrators[] = "S-1-5-32-544";
// SE_GROUP_ENABLED and SE_GROUP_USE_FOR_DENY_ONLY of the system's headers.
constexpr uint32_t _enabled = 0x4;
constexpr uint32_t _denyOnly = 0x10;
// Read and write without FILE_CREATE_PIPE_INSTANCE, which generic write would include.
constexpr char _readWrite[] = "0x12019b";

}  // namespace

std::string channelSddl(std::span<const std::string> people) {
  std::string sddl = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";
  for (const auto& sid : people) sddl += "(A;;" + std::string(_readWrite) + ";;;" + sid + ")";
  return sddl;
}

bool admitsCaller(std::span<const std::string> people, const CallerToken& caller) {
  if (caller.user == _system) return true;
  const auto steers = [&](const std::string& sid) {
    return sid == _administrators || std::ranges::find(people, sid) != people.end();
  };
  if (std::ranges::find(people, caller.user) != people.end()) return true;
  return std::ranges::any_of(caller.groups, [&](const TokenGroup& group) {
    return (group.attributes & _enabled) && !(group.attributes & _denyOnly) && steers(group.sid);
  });
}

Error windowsChannelRefusal(const std::string& account, const std::string& group) {
  return Error{std::string(channelRefusalPrefix) + "the account " + account +
               " may not use Kivo on this computer. Ask the computer's owner to add it to the "
               "group " +
               group + " (net localgroup \"" + group + "\" \"" + account + "\" /add)."};
}

}  // namespace kivo::platform
