#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace kivo {

// A country as the globe marks the PC's own location: its name and a point inside it.
struct Country {
  QString name;
  double lat = 0;
  double lon = 0;

  bool operator==(const Country&) const = default;
};

// The country with this ISO code, matched exactly (callers upper-case it), or none.
std::optional<Country> findCountry(QStringView code);

}  // namespace kivo
