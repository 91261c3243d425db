#pragma once

#include <QtGlobal>

namespace kivo::test {

// A loopback TCP port that nothing listened on a moment ago.
quint16 freePort();

}  // namespace kivo::test
