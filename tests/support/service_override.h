#pragma once

#include <QString>

namespace kivo::test {

// Points the client at a local service on `port` that `caFile` vouches for, through the
// development overrides. False, with a warning, in a build that ignores them.
bool pointClientAt(quint16 port, const QString& caFile);
// Back to the build's own service.
void releaseClient();

}  // namespace kivo::test
