#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::daemon {

struct UnitFile {
  std::string name;
  std::string text;
};

// The systemd units the Debian package ships: the manager's, and the tunnel's as the template
// of its one instance. Made from the records that kivod makes when it runs from the package's
// folder, by the code that writes a development install's units, so that the service manager
// finds each one to be what it would have written and writes nothing.
Result<std::vector<UnitFile>> packagedUnits();

}  // namespace kivo::daemon
