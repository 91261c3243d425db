// Before any header that may bring in the older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <QTcpServer>

#include "os/loopback_listen.h"

namespace kivo {

// Without SO_EXCLUSIVEADDRUSE another program may bind the same port over ours (SO_REUSEADDR)
// and take the later starts' requests.
bool listenOnLoopbackAlone(QTcpServer& server, quint16 port) {
  // Qt starts Winsock only with its first socket; this one comes before.
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return false;
  const SOCKET handle = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) return false;
  const BOOL exclusive = TRUE;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool listening =
      setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive) == 0 &&
      bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      listen(handle, SOMAXCONN) == 0 && server.setSocketDescriptor(static_cast<qintptr>(handle));
  if (!listening) closesocket(handle);
  return listening;
}

}  // namespace kivo
