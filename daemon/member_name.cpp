/*
 * Compares whole names, folding only ASCII A to Z, so the locale has no influence and a mere
 * prefix does not match.
 */
#include "daemon/member_name.h"

#include <algorithm>

namespace kivo::daemon {

bool isMember(std::string_view name, std::string_view wanted) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace kivo::daemon
