#pragma once

#include <string>

namespace kivo::platform {

// Names this run of the system and of its network: the same text until the next boot (on
// Linux also the next boot of the container whose network this is). Empty if unknown.
std::string bootId();

}  // namespace kivo::platform
