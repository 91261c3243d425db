/*
 * Binds port 0 so the system picks one; returning releases it again.
 */
#include "support/free_port.h"

#include <QTcpServer>

namespace kivo::test {

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
  return probe.serverPort();
}

}  // namespace kivo::test
