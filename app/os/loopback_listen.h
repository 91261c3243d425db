#pragma once

#include <QtGlobal>

class QTcpServer;

namespace kivo {

// Has `server` listen on 127.0.0.1:`port` on a socket that no other program can bind beside
// it. False when the port cannot be had.
bool listenOnLoopbackAlone(QTcpServer& server, quint16 port);

}  // namespace kivo
