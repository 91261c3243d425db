#include "platform/install_folder.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/person_accounts_posix.h"
#include "platform/text_encoding.h"

namespace kivo::platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int _mostLinks = 40;

std::string _accountName(uid_t uid) {
  const auto name = accountName(uid);
  return name ? *name + " (" + std::to_string(uid) + ")" : "account " + std::to_string(uid);
}

std::string _groupName(gid_t gid) {
  std::vector<char> buffer(64 * 1024);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return std::string(found->gr_name) + " (" + std::to_string(gid) + ")";
  }
  return std::to_string(gid);
}

// Who besides root could change the entry: empty when nobody. The group bits also carry the
// mask of an access list, so an entry that grants anyone else writing shows as group-writable.
// A folder on the way whose sticky bit is set (/tmp) lets others add entries of their own,
// but not rename or remove root's.
std::string _otherWriter(const struct stat& info, bool onTheWay) {
  if (info.st_uid != 0) return "its owner " + _accountName(info.st_uid);
  const bool sharedFolder = onTheWay && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
  if (sharedFolder) return {};
  if (info.st_mode & S_IWOTH) return "every account";
  if (info.st_mode & S_IWGRP) return "the members of its group " + _groupName(info.st_gid);
  return {};
}

// The names of a path's parts after the root, without empty ones (a final slash).
std::deque<std::filesystem::path> _parts(const std::filesystem::path& path) {
  std::deque<std::filesystem::path> parts;
  for (const auto& part : path.relative_path()) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

Error _failed(const std::filesystem::path& path) {
  return Error{pathToUtf8(path) + ": " + std::strerror(errno)};
}

Error _changeable(const std::filesystem::path& path, const std::string& writer) {
  return Error{pathToUtf8(path) + " can be changed by " + writer +
               ", not by root only: Kivo's privileged programs run only from folders that only "
               "root can change, such as /usr/lib/kivo."};
}

}  // namespace

// Walks the path from / as the kernel resolves it: every folder on the way, the folder of
// every link and what each link leads to, and the entry itself.
MaybeError checkOnlyAdministratorsWrite(const std::filesystem::path& path) {
  const auto absolute = std::filesystem::absolute(path);
  auto left = _parts(absolute);
  std::filesystem::path resolved = "/";
  struct stat info {};
  if (lstat("/", &info) != 0) return _failed("/");
  if (auto writer = _otherWriter(info, !left.empty()); !writer.empty()) {
    return _changeable("/", writer);
  }
  int links = 0;
  while (!left.empty()) {
    const auto part = left.front();
    left.pop_front();
    if (part == "..") {
      // Already checked on the way here.
      resolved = resolved.parent_path();
      continue;
    }
    const auto next = resolved / part;
    if (lstat(next.c_str(), &info) != 0) return _failed(next);
    if (S_ISLNK(info.st_mode)) {
      if (++links > _mostLinks) return Error{pathToUtf8(path) + ": too many links"};
      std::error_code failure;
      const auto target = std::filesystem::read_symlink(next, failure);
      if (failure) return Error{pathToUtf8(next) + ": " + failure.message()};
      // No one can change where a link leads, but in a sticky folder its owner may replace it.
      if (info.st_uid != 0) return _changeable(next, "its owner " + _accountName(info.st_uid));
      const auto more = _parts(target);
      left.insert(left.begin(), more.begin(), more.end());
      if (target.is_absolute()) resolved = "/";
      continue;
    }
    if (auto writer = _otherWriter(info, !left.empty()); !writer.empty()) {
      return _changeable(next, writer);
    }
    resolved = next;
  }
  return std::nullopt;
}

}  // namespace kivo::platform
