#pragma once

#include <string_view>

namespace kivo::daemon {

// A request is an object of strings and one list; its other members may nest a little, no
// more.
inline constexpr int requestDepthLimit = 8;

// Whether a request text may go to the JSON parser: it holds no NUL byte (where the parser
// would end the text unseen) and nests no deeper than the limit (deep nesting costs the parser
// many times the text's size).
bool isParsableRequest(std::string_view text);

}  // namespace kivo::daemon
