#include "data/locations.h"

namespace kivo {

const Place& freePlace() {
  static const Place newYork{QStringLiteral("US"), QStringLiteral("United States"),
                             QStringLiteral("New York"), 40.71, -74.01, true};
  return newYork;
}

}  // namespace kivo
