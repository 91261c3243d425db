#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/service_manager.h"

namespace kivo::common {

// Creates the service with the record `makeRecord` gives, up to 20 tries 250 ms apart: a
// service just removed may hold its name until it has stopped.
Result<std::unique_ptr<platform::Service>> createServiceRetrying(
    platform::ServiceManager& manager, const std::function<platform::ServiceRecord()>& makeRecord);

// Stops the service, waits for it and deletes it; succeeds when there is no such service.
MaybeError removeService(platform::ServiceManager& manager, const std::string& name);

}  // namespace kivo::common
