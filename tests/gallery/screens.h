#pragma once

#include <QString>

namespace kivo::gallery {

// Renders the screens and sheets in their main states into `folder`; false when a picture
// could not be written.
bool saveScreens(const QString& folder);

}  // namespace kivo::gallery
