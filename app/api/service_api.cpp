#include "api/service_api.h"

namespace kivo {

// No service client yet: the PC's location stays unknown.
QCoro::Task<std::optional<Seen>> readSeen() { co_return std::nullopt; }

}  // namespace kivo
