#pragma once

#include "engine/place.h"

namespace kivo {

// The one place open without Pro.
const Place& freePlace();

}  // namespace kivo
