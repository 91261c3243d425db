#include "platform/channel_access.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/person_accounts_posix.h"
#include "platform/system_command_posix.h"

namespace kivo::platform {

namespace {

// The account that asked for root: pkexec and sudo each say which, and nobody else can set
// these for a process they start.
std::optional<uint32_t> _askingAccount() {
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* value = std::getenv(variable);
    if (!value) continue;
    const std::string_view text(value);
    uint32_t uid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    if (error != std::errc() || end != text.data() + text.size()) continue;
    if (uid == 0 || uid == nobodyUid) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

}  // namespace

MaybeError allowInstallingPerson() {
  const auto group = channelGroup();
  if (auto error = checkChannelGroupIsSystem()) return error;
  if (!channelGroupExists()) {
    if (auto error = runCommand("/usr/sbin/groupadd", {"--system", group})) return error;
  }
  const auto uid = _askingAccount();
  if (!uid || mayUseChannel(*uid)) return std::nullopt;
  const auto name = accountName(*uid);
  if (!name) return std::nullopt;
  return runCommand("/usr/sbin/usermod", {"--append", "--groups", group, *name});
}

}  // namespace kivo::platform
