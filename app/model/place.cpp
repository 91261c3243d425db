/*
 * Derives a place's identity and flag path from its code and city.
 */
#include "model/place.h"

namespace kivo {

QString Place::id() const {
  return code + QLatin1Char('-') + city;
}

QString Place::flag() const {
  return QStringLiteral("assets/flags/") + code.toLower() + QStringLiteral(".svg");
}

}  // namespace kivo
