/*
 * Holds the fixed catalogue of places and answers questions about it: which one is free, which has
 * a given id, and how many countries it spans. The queries go through places(), which builds the
 * table on its first call and hands out the same one afterwards. The table is const, so its order
 * and contents hold from then on, and that order matters: the first row has a role of its own.
 */
#include "data/locations.h"

#include <QSet>
#include <algorithm>

namespace kivo {

using namespace Qt::Literals::StringLiterals;

// Built on the first call, by one thread while others wait, and shared by reference. A row gives
// country code, country name, city, latitude, longitude and a flag that is true in the first row
// alone. Degrees are signed, north and east positive: Buenos Aires at -34.6, -58.38 lies south and
// west. A country's rows repeat its code and name; those of the United States stand in two spots,
// New York at the top and five more in name order.
const std::vector<Place>& places() {
  // The free place first, then by country name; cities within a country in this order.
  static const std::vector<Place> catalogue{
      {u"US"_s, u"United States"_s, u"New York"_s, 40.71, -74.01, true},
      {u"AL"_s, u"Albania"_s, u"Tirana"_s, 41.33, 19.82, false},
      {u"AR"_s, u"Argentina"_s, u"Buenos Aires"_s, -34.6, -58.38, false},
      {u"AU"_s, u"Australia"_s, u"Sydney"_s, -33.87, 151.21, false},
      {u"AT"_s, u"Austria"_s, u"Vienna"_s, 48.21, 16.37, false},
      {u"AT"_s, u"Austria"_s, u"Graz"_s, 47.07, 15.44, false},
      {u"BE"_s, u"Belgium"_s, u"Brussels"_s, 50.85, 4.35, false},
      {u"BO"_s, u"Bolivia"_s, u"La Paz"_s, -16.49, -68.12, false},
      {u"BR"_s, u"Brazil"_s, u"Sao Paulo"_s, -23.55, -46.63, false},
      {u"BG"_s, u"Bulgaria"_s, u"Sofia"_s, 42.7, 23.32, false},
      {u"CA"_s, u"Canada"_s, u"Montreal"_s, 45.5, -73.57, false},
      {u"CA"_s, u"Canada"_s, u"Toronto"_s, 43.65, -79.38, false},
      {u"CA"_s, u"Canada"_s, u"Vancouver"_s, 49.28, -123.12, false},
      {u"CL"_s, u"Chile"_s, u"Santiago"_s, -33.45, -70.67, false},
      {u"CO"_s, u"Colombia"_s, u"Bogota"_s, 4.71, -74.07, false},
      {u"CR"_s, u"Costa Rica"_s, u"San Jose"_s, 9.93, -84.08, false},
      {u"CZ"_s, u"Czech Republic"_s, u"Prague"_s, 50.08, 14.44, false},
      {u"DK"_s, u"Denmark"_s, u"Copenhagen"_s, 55.68, 12.57, false},
      {u"EC"_s, u"Ecuador"_s, u"Quito"_s, -0.18, -78.47, false},
      {u"EE"_s, u"Estonia"_s, u"Tallinn"_s, 59.44, 24.75, false},
      {u"FI"_s, u"Finland"_s, u"Helsinki"_s, 60.17, 24.94, false},
      {u"FR"_s, u"France"_s, u"Paris"_s, 48.86, 2.35, false},
      {u"DE"_s, u"Germany"_s, u"Frankfurt"_s, 50.11, 8.68, false},
      {u"DE"_s, u"Germany"_s, u"Berlin"_s, 52.52, 13.4, false},
      {u"DE"_s, u"Germany"_s, u"Dusseldorf"_s, 51.23, 6.78, false},
      {u"GR"_s, u"Greece"_s, u"Athens"_s, 37.98, 23.73, false},
      {u"GR"_s, u"Greece"_s, u"Thessaloniki"_s, 40.64, 22.94, false},
      {u"HK"_s, u"Hong Kong"_s, u"Hong Kong"_s, 22.32, 114.17, false},
      {u"IN"_s, u"India"_s, u"Mumbai"_s, 19.08, 72.88, false},
      {u"ID"_s, u"Indonesia"_s, u"Jakarta"_s, -6.21, 106.85, false},
      {u"IE"_s, u"Ireland"_s, u"Dublin"_s, 53.35, -6.26, false},
      {u"IL"_s, u"Israel"_s, u"Tel Aviv"_s, 32.09, 34.78, false},
      {u"IT"_s, u"Italy"_s, u"Florence"_s, 43.77, 11.26, false},
      {u"IT"_s, u"Italy"_s, u"Palermo"_s, 38.12, 13.36, false},
      {u"JP"_s, u"Japan"_s, u"Tokyo"_s, 35.68, 139.69, false},
      {u"KE"_s, u"Kenya"_s, u"Nairobi"_s, -1.29, 36.82, false},
      {u"LV"_s, u"Latvia"_s, u"Riga"_s, 56.95, 24.11, false},
      {u"LT"_s, u"Lithuania"_s, u"Vilnius"_s, 54.69, 25.28, false},
      {u"MX"_s, u"Mexico"_s, u"Mexico City"_s, 19.43, -99.13, false},
      {u"MD"_s, u"Moldova"_s, u"Chisinau"_s, 47.01, 28.86, false},
      {u"MA"_s, u"Morocco"_s, u"Fez"_s, 34.03, -5.0, false},
      {u"NL"_s, u"Netherlands"_s, u"Amsterdam"_s, 52.37, 4.9, false},
      {u"NG"_s, u"Nigeria"_s, u"Lagos"_s, 6.52, 3.38, false},
      {u"NO"_s, u"Norway"_s, u"Oslo"_s, 59.91, 10.75, false},
      {u"PK"_s, u"Pakistan"_s, u"Islamabad"_s, 33.68, 73.05, false},
      {u"PH"_s, u"Philippines"_s, u"Manila"_s, 14.6, 120.98, false},
      {u"PL"_s, u"Poland"_s, u"Warsaw"_s, 52.23, 21.01, false},
      {u"PT"_s, u"Portugal"_s, u"Lisbon"_s, 38.72, -9.14, false},
      {u"RO"_s, u"Romania"_s, u"Bucharest"_s, 44.43, 26.1, false},
      {u"RU"_s, u"Russia"_s, u"Moscow"_s, 55.76, 37.62, false},
      {u"RU"_s, u"Russia"_s, u"St Petersburg"_s, 59.93, 30.34, false},
      {u"RS"_s, u"Serbia"_s, u"Belgrade"_s, 44.79, 20.45, false},
      {u"SG"_s, u"Singapore"_s, u"Singapore"_s, 1.35, 103.82, false},
      {u"SI"_s, u"Slovenia"_s, u"Ljubljana"_s, 46.06, 14.51, false},
      {u"ZA"_s, u"South Africa"_s, u"Johannesburg"_s, -26.2, 28.05, false},
      {u"ES"_s, u"Spain"_s, u"Barcelona"_s, 41.39, 2.17, false},
      {u"ES"_s, u"Spain"_s, u"Seville"_s, 37.39, -5.98, false},
      {u"SE"_s, u"Sweden"_s, u"Stockholm"_s, 59.33, 18.07, false},
      {u"CH"_s, u"Switzerland"_s, u"Zurich"_s, 47.38, 8.54, false},
      {u"TH"_s, u"Thailand"_s, u"Bangkok"_s, 13.76, 100.5, false},
      {u"TR"_s, u"Turkey"_s, u"Istanbul"_s, 41.01, 28.98, false},
      {u"TR"_s, u"Turkey"_s, u"Bursa"_s, 40.19, 29.06, false},
      {u"UA"_s, u"Ukraine"_s, u"Kyiv"_s, 50.45, 30.52, false},
      {u"AE"_s, u"United Arab Emirates"_s, u"Dubai"_s, 25.2, 55.27, false},
      {u"GB"_s, u"United Kingdom"_s, u"London"_s, 51.51, -0.13, false},
      {u"US"_s, u"United States"_s, u"Atlanta"_s, 33.75, -84.39, false},
      {u"US"_s, u"United States"_s, u"Chicago"_s, 41.88, -87.63, false},
      {u"US"_s, u"United States"_s, u"Kansas City"_s, 39.1, -94.58, false},
      {u"US"_s, u"United States"_s, u"Los Angeles"_s, 34.05, -118.24, false},
      {u"US"_s, u"United States"_s, u"Miami"_s, 25.76, -80.19, false},
  };
  return catalogue;
}

// Relies on the catalogue's order and does not look at the flag: a row put above New York would be
// returned in its stead. front() needs a list that is not empty, which the fixed rows guarantee.
const Place& freePlace() {
  return places().front();
}

// Compares the id of one row after another and returns a copy of the first match, so if two rows
// shared an id, the earlier would win. An id that no row has gives none, not the free place.
std::optional<Place> findPlace(QStringView id) {
  const std::vector<Place>& all = places();
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const Place& place) { return place.id() == id; });
  if (found == all.end()) return std::nullopt;
  return *found;
}

// Counts distinct codes, not rows, since a country has one row for each city listed: the six
// United States rows add one to the result, and the 70 rows together give 55.
int countryCount() {
  QSet<QString> codes;
  for (const Place& place : places()) codes.insert(place.code);
  return static_cast<int>(codes.size());
}

}  // namespace kivo
