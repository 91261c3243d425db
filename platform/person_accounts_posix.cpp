#include "platform/person_accounts_posix.h"

#include <charconv>
#include <optional>

#include "platform/file_io.h"

namespace kivo::platform {

namespace {

// The kernel's overflow id: what an id from outside the namespace shows as.
constexpr uint32_t _nobody = 65534;
constexpr size_t _longestLoginDefs = 64 * 1024;

std::optional<uint32_t> _decimal(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view _trimmed(std::string_view text) {
  const std::string_view blanks = " \t\r";
  const auto begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace

UidRange personUidRange(std::string_view loginDefs) {
  std::optional<uint32_t> first, last;
  while (!loginDefs.empty()) {
    const auto end = loginDefs.find('\n');
    const auto line = _trimmed(loginDefs.substr(0, end));
    loginDefs.remove_prefix(end == std::string_view::npos ? loginDefs.size() : end + 1);
    const auto gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    const auto key = line.substr(0, gap);
    const auto value = _decimal(_trimmed(line.substr(gap)));
    if (key == "UID_MIN") first = value;
    if (key == "UID_MAX") last = value;
  }
  const UidRange defaults;
  const UidRange range{first.value_or(defaults.first), last.value_or(defaults.last)};
  // Root is no person's account, and a range that is empty says nothing.
  if (range.first == 0 || range.first > range.last) return defaults;
  return range;
}

bool isRootOrPerson(uint32_t uid) {
  static const UidRange range = [] {
    const auto text = readFile("/etc/login.defs", _longestLoginDefs);
    return personUidRange(text.ok() ? text.value() : std::string());
  }();
  if (uid == 0) return true;
  return uid != _nobody && uid >= range.first && uid <= range.last;
}

}  // namespace kivo::platform
