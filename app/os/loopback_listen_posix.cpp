#include <QTcpServer>

#include "os/loopback_listen.h"

namespace kivo {

// Here a bound port is never shared: a second listener fails whatever options it sets.
bool listenOnLoopbackAlone(QTcpServer& server, quint16 port) {
  return server.listen(QHostAddress(QHostAddress::LocalHost), port);
}

}  // namespace kivo
