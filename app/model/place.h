#pragma once

#include <QString>

namespace kivo {

// One location of the catalogue.
struct Place {
  QString code;  // ISO 3166-1 alpha-2, capitals
  QString country;
  QString city;
  double lat = 0;
  double lon = 0;
  bool free = false;

  QString id() const;    // "US-New York"
  QString flag() const;  // "assets/flags/us.svg"

  // Places are the same place when their ids are equal.
  bool operator==(const Place& other) const { return id() == other.id(); }
};

}  // namespace kivo
