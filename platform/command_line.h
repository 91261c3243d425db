#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform {

// One argument quoted by the Windows rules, so that the system's splitting gives it back
// unchanged.
std::string quoteArgument(std::string_view argument);

// The parts quoted one by one and joined with blanks.
std::string joinCommandLine(const std::vector<std::string>& parts);

// The reverse of joinCommandLine, by the rules the Windows runtime splits a command line:
// the first part is the program path (quotes only group, backslashes are plain), the others
// follow the backslash and quote rules.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace kivo::platform
