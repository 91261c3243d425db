#pragma once

#include <string>

#include "platform/windows_api_win.h"

namespace kivo::platform {

// Who besides administrators could change an object with this owner and access list; empty
// when nobody. For a folder `above` the checked one, only rights that move or replace what it
// holds count.
std::string otherWriter(PSID owner, PACL dacl, bool above);

}  // namespace kivo::platform
