/*
 * Works in UTC throughout, so a local QDateTime gives the same direction as the equal UTC moment.
 */
#include "globe/sun.h"

#include <cmath>

namespace kivo {

V3 sunAt(const QDateTime& moment) {
  const QDateTime utc = moment.toUTC();
  const QDate date = utc.date();
  const int day = date.dayOfYear();  // 1 January is day 1
  const double declination = -23.44 * std::cos((day + 10) * 0.01721420632103996);
  const QTime time = utc.time();
  const double hours = time.hour() + time.minute() / 60.0 + time.second() / 3600.0;
  // Noon UTC gives 0 degrees, 18:00 gives -90 and midnight gives 180.
  const double longitude = -15 * (hours - 12);
  return V3::at(declination, longitude);
}

V3 sunNow() {
  return sunAt(QDateTime::currentDateTimeUtc());
}

}  // namespace kivo
