/*
 * Answers questions about the places from one list, built on the first call to `places` and shared
 * afterwards. Lookups scan it from the front, so its order matters.
 */
#include "data/locations.h"

#include <QSet>
#include <algorithm>

namespace kivo {

using namespace Qt::Literals::StringLiterals;

const std::vector<Place>& places() {
  // From locations.csv, in its order.
  static const std::vector<Place> catalogue{
#include "data/catalogue.inc"
  };
  return catalogue;
}

const Place& freePlace() {
  // Needs a catalogue with at least one entry.
  return places().front();
}

std::optional<Place> findPlace(QStringView id) {
  const std::vector<Place>& all = places();
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const Place& place) { return place.id() == id; });
  if (found == all.end()) return std::nullopt;
  return *found;
}

int countryCount() {
  QSet<QString> codes;
  // The set drops repeats: codes SE, SE, NO count as 2.
  for (const Place& place : places()) codes.insert(place.code);
  return static_cast<int>(codes.size());
}

}  // namespace kivo
