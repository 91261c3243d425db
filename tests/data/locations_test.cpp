/*
 * Checks the list of places and the table of countries against fixed facts: size, order, ids and
 * lookups. The list's order carries meaning: its first entry is the free place, and the entries
 * after it are sorted by country name. The last test joins the two by looking up each place's code
 * in the country table. The tests only read and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "data/countries.h"
#include "data/locations.h"

namespace kivo {
namespace {

TEST(Catalogue, SeventyPlacesInFiftyFiveCountriesWithOnlyTheFirstFree) {
  const std::vector<Place>& all = places();
  ASSERT_EQ(all.size(), 70u);
  EXPECT_EQ(countryCount(), 55);
  EXPECT_EQ(all.front().id(), QStringLiteral("US-New York"));
  // Compares addresses, so freePlace() has to return the list's own first element and not an equal
  // copy.
  EXPECT_EQ(&freePlace(), &all.front());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].id().toStdString());
    EXPECT_EQ(all[i].free, i == 0);
  }

  // Ids are unique, so a lookup by id always finds the one place meant.
  QSet<QString> ids;
  for (const Place& place : all) ids.insert(place.id());
  EXPECT_EQ(ids.size(), 70);
}

TEST(Catalogue, ProPlacesRunByCountryNameWithCitiesInTheirOwnOrder) {
  const std::vector<Place>& all = places();
  // Entry 0, the free place, stands outside the sort, so the first pair compared is entries 1 and
  // 2.
  for (size_t i = 2; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].id().toStdString());
    EXPECT_LE(all[i - 1].country, all[i].country);
  }
  const auto position = [&](const char* id) {
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].id() == QLatin1String(id)) return i;
    }
    // A missing id gives the size, 70, which is above each valid index, so it fails when it is the
    // left side of EXPECT_LT.
    return all.size();
  };
  EXPECT_LT(position("AT-Vienna"), position("AT-Graz"));
  EXPECT_LT(position("DE-Frankfurt"), position("DE-Berlin"));
  EXPECT_LT(position("DE-Berlin"), position("DE-Dusseldorf"));
  EXPECT_LT(position("TR-Istanbul"), position("TR-Bursa"));
  EXPECT_EQ(position("US-Miami"), all.size() - 1);
}

TEST(Catalogue, FindsPlacesByExactId) {
  struct Case {
    const char* id;
    bool found;
  };
  for (const Case& c : {Case{"US-New York", true}, Case{"HK-Hong Kong", true},
                        Case{"RU-St Petersburg", true}, Case{"US-Boston", false},
                        Case{"us-new york", false}, Case{"US-New York ", false}, Case{"", false}}) {
    SCOPED_TRACE(c.id);
    const std::optional<Place> place = findPlace(QString::fromUtf8(c.id));
    ASSERT_EQ(place.has_value(), c.found);
    if (place) {
      EXPECT_EQ(place->id(), QString::fromUtf8(c.id));
    }
  }
  EXPECT_EQ(findPlace(QStringLiteral("US-New York"))->lat, 40.71);
  // The two tables word this name differently: the country table has "Russian Federation" for RU.
  EXPECT_EQ(findPlace(QStringLiteral("RU-Moscow"))->country, QStringLiteral("Russia"));
}

TEST(CountryTable, LooksUpExactUpperCaseCodes) {
  struct Case {
    const char* code;
    std::optional<Country> country;
  };
  const Case cases[]{
      {"AE", Country{QStringLiteral("United Arab Emirates"), 23.47, 54.55}},
      {"DE", Country{QStringLiteral("Germany"), 50.96, 9.68}},
      {"CI", Country{QStringLiteral("C\u00f4te d'Ivoire"), 7.49, -5.57}},
      {"RU", Country{QStringLiteral("Russian Federation"), 58.25, 44.69}},
      {"ZW", Country{QStringLiteral("Zimbabwe"), -18.91, 29.93}},
      {"HK", std::nullopt},
      {"SG", std::nullopt},
      {"de", std::nullopt},
      {"DEU", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(findCountry(QString::fromLatin1(c.code)), c.country);
  }
}

TEST(CountryTable, CoversEveryCatalogueCountryButHongKongAndSingapore) {
  for (const Place& place : places()) {
    SCOPED_TRACE(place.id().toStdString());
    const bool listed = place.code != QLatin1String("HK") && place.code != QLatin1String("SG");
    // Checks both ways: a gap for another code fails, and so does adding HK or SG to the country
    // table.
    EXPECT_EQ(findCountry(place.code).has_value(), listed);
  }
}

}  // namespace
}  // namespace kivo
