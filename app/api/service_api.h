#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/seen.h"

namespace kivo {

// Asks the service what it sees of the PC; none when it gave no usable answer.
QCoro::Task<std::optional<Seen>> readSeen();

}  // namespace kivo
