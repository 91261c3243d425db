#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::platform {

// Runs `program` (a full path: root's processes trust no search path) with `arguments` and a
// plain environment, feeding it `input`, and waits up to ten seconds. Fails with what it wrote
// to standard error when it does not exit with 0.
MaybeError runCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input = {});

// The same, giving what the program wrote (standard output and error together) when it exits
// with 0.
Result<std::string> commandOutput(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& input = {});

// The plain environment of the programs that root's processes start.
std::vector<char*> plainEnvironment();

}  // namespace kivo::platform
