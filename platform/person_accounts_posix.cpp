/*
 * Decides which accounts may use the control channel, from the system's user and group databases.
 * The reentrant lookups share one helper that retries with a larger buffer, and their results are
 * copied or used before that buffer goes. Nothing is cached, so each decision sees the databases
 * as they are at the call. A separate check compares the channel group's id with the system range
 * from login.defs.
 */
#include "platform/person_accounts_posix.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/channel_access.h"
#include "platform/file_io.h"
#include "platform/test_override_posix.h"

namespace kivo::platform {

namespace {

// A group of thousands of members still fits; past this the database is not to be believed.
constexpr size_t _largestEntry = 4 * 1024 * 1024;

// Calls `lookup(buffer, size)` with buffers growing while the entry does not fit.
template <class Lookup>
bool _found(Lookup lookup) {
  std::vector<char> buffer(16 * 1024);
  for (;;) {
    const int error = lookup(buffer.data(), buffer.size());
    // Zero means only that the lookup worked: for an unknown name or id it also returns zero, with
    // a null result, so callers test the result pointer themselves.
    if (error != ERANGE) return error == 0;
    // The size doubles from 16 KiB, and 4 MiB is still tried before giving up.
    if (buffer.size() >= _largestEntry) return false;
    buffer.resize(buffer.size() * 2);
  }
}

struct _Account {
  std::string name;
  gid_t primaryGroup;
};

std::optional<_Account> _account(uint32_t uid) {
  std::optional<_Account> account;
  _found([&](char* buffer, size_t size) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(uid, &entry, buffer, size, &found);
    // The entry's strings lie in the buffer, which is freed when _found returns, so the name is
    // copied here.
    if (error == 0 && found) account = _Account{found->pw_name, found->pw_gid};
    return error;
  });
  return account;
}

// Calls `use` with the channel's group as the database has it now; false without the group.
template <class Use>
bool _withChannelGroup(Use use) {
  const auto name = channelGroup();
  bool exists = false;
  _found([&](char* buffer, size_t size) {
    group entry{};
    group* found = nullptr;
    const int error = getgrnam_r(name.c_str(), &entry, buffer, size, &found);
    if (error == 0 && found) {
      exists = true;
      // Runs inside the lookup because the group's name and member list point into the buffer;
      // `use` must not keep those pointers.
      use(*found);
    }
    return error;
  });
  return exists;
}

}  // namespace

std::string channelGroup() {
  return testOverride("KIVO_CHANNEL_GROUP").value_or("kivo").string();
}

bool channelGroupExists() {
  return _withChannelGroup([](const group&) {});
}

GroupIds systemGroupIds(std::string_view loginDefs) {
  GroupIds ids;
  std::istringstream lines{std::string(loginDefs)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key >> value)) continue;
    // Other keys give a null field, and their lines change nothing.
    uint32_t* field = key == "SYS_GID_MIN"   ? &ids.first
                      : key == "SYS_GID_MAX" ? &ids.last
                                             : nullptr;
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be a decimal number that fits: "100" is taken, while "0x64" stops at
    // the x and leaves the earlier value. A repeated key overwrites the one before.
    if (field && error == std::errc() && end == value.data() + value.size()) *field = number;
  }
  return ids;
}

MaybeError checkChannelGroupIsSystem() {
  const auto name = channelGroup();
  gid_t gid = 0;
  // A missing group is no error here.
  if (!_withChannelGroup([&](const group& found) { gid = found.gr_gid; })) return std::nullopt;
  const auto defs = readFile("/etc/login.defs", 1024 * 1024);
  // An unreadable file counts as an empty one, which gives 0 to 999; a group with id 1000 is then
  // refused.
  const auto ids = systemGroupIds(defs.ok() ? defs.value() : "");
  if (gid >= ids.first && gid <= ids.last) return std::nullopt;
  return Error{"The group " + name + " exists but is not a system group: its id " +
               std::to_string(gid) + " is outside " + std::to_string(ids.first) + ".." +
               std::to_string(ids.last) +
               ". Its members may use Kivo, so it must be the system's: remove it (sudo groupdel " +
               name + ") or rename it, then install again."};
}

std::optional<std::string> accountName(uint32_t uid) {
  const auto account = _account(uid);
  if (!account) return std::nullopt;
  return account->name;
}

bool mayUseChannel(uint32_t uid) {
  if (uid == 0) return true;
  // Tested before the lookups, so membership in the group cannot let this id in.
  if (uid == nobodyUid) return false;
  const auto account = _account(uid);
  if (!account) return false;
  bool member = false;
  _withChannelGroup([&](const group& found) {
    // Accounts with this as their primary group are usually not in its member list, so both are
    // compared.
    member = found.gr_gid == account->primaryGroup;
    for (char** listed = found.gr_mem; !member && *listed; ++listed) {
      member = *listed == account->name;
    }
  });
  return member;
}

Error channelRefusal(uint32_t uid) {
  const auto name = accountName(uid);
  const auto group = channelGroup();
  // Without a usable account name the adduser advice would not help, so only the number is given.
  if (!name || uid == nobodyUid) {
    return Error{std::string(channelRefusalPrefix) + "account " + std::to_string(uid) +
                 " may not use Kivo on this computer."};
  }
  return Error{std::string(channelRefusalPrefix) + "the account " + *name +
               " may not use Kivo on this computer. Ask the computer's owner to add it to the "
               "group " +
               group + " (sudo adduser " + *name + " " + group + ")."};
}

}  // namespace kivo::platform
