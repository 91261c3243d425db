#pragma once

#include <QString>

namespace kivo::gallery {

// Renders the Account screen in each of its faces into `folder`; false when a picture could
// not be written.
bool saveAccountPictures(const QString& folder);

}  // namespace kivo::gallery
