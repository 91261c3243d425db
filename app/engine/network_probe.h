#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace kivo {

// Name lookups and TCP connects that prove where traffic goes. Tests answer them themselves.
class NetworkProbe {
 public:
  enum class Family { any, ipv6 };

  virtual ~NetworkProbe() = default;

  // The addresses of `host`, none on failure or when `limit` passes.
  virtual QCoro::Task<QList<QHostAddress>> lookup(QString host, Family family,
                                                  std::chrono::milliseconds limit) = 0;
  // Whether a TCP connection to `address`:`port` opens within `limit`; closed at once.
  virtual QCoro::Task<bool> reach(QHostAddress address, quint16 port,
                                  std::chrono::milliseconds limit) = 0;
};

// The system's resolver and sockets.
class SystemNetworkProbe : public NetworkProbe {
 public:
  QCoro::Task<QList<QHostAddress>> lookup(QString host, Family family,
                                          std::chrono::milliseconds limit) override;
  QCoro::Task<bool> reach(QHostAddress address, quint16 port,
                          std::chrono::milliseconds limit) override;
};

}  // namespace kivo
