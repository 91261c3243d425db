#pragma once

#include <QString>

namespace kivo {

// The user's roaming data folder: APPDATA when set, else the platform's usual place.
QString userDataRoot();

}  // namespace kivo
