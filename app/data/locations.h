#pragma once

#include <QStringView>
#include <optional>
#include <vector>

#include "model/place.h"

namespace kivo {

// Every place the client can connect to, in the order the screens list them.
const std::vector<Place>& places();

// The one place open without Pro: the catalogue's first entry.
const Place& freePlace();

// The first place with this id, or none.
std::optional<Place> findPlace(QStringView id);

// How many countries the catalogue's places lie in.
int countryCount();

}  // namespace kivo
