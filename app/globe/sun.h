#pragma once

#include <QDateTime>

#include "globe/v3.h"

namespace kivo {

// The point on the earth where the sun stands in the zenith at `moment`: a plain model with
// the declination on a cosine over the year and the hour angle from UTC, good to a degree or
// two, which is all a picture needs.
V3 sunAt(const QDateTime& moment);
V3 sunNow();

}  // namespace kivo
