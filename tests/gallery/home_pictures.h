#pragma once

#include <QString>

namespace kivo::gallery {

// Renders Home in every phase, restoring a lost connection, with a failure, a locked place and a
// Pro account, in the client's own window, into `folder`; false when a picture could not be
// written.
bool saveHomePictures(const QString& folder);

}  // namespace kivo::gallery
