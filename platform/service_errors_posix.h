#pragma once

#include "platform/error.h"

namespace kivo::platform {

// The Windows service manager's wording for the failures that callers tell apart: both of our
// stand-ins for it (systemd's and our own) give them so.
inline const Error serviceDoesNotExist{
    "The specified service does not exist as an installed service."};
inline const Error serviceExists{"The specified service already exists."};
inline const Error serviceMarkedForDelete{"The specified service has been marked for deletion."};
inline const Error serviceRunning{"An instance of the service is already running."};
inline const Error serviceNotActive{"The service has not been started."};

}  // namespace kivo::platform
