#pragma once

#include <QtGlobal>

namespace kivo {

// The loopback TCP port that marks the one running client on the PC.
quint16 instancePort();

}  // namespace kivo
