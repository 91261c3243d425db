#include "engine/network_probe.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorosignal.h>

namespace kivo {

namespace {

// Carries one lookup's answer to the waiting coroutine.
class LookupAnswer : public QObject {
  Q_OBJECT

 signals:
  void arrived(const QHostInfo& info);
};

}  // namespace

QCoro::Task<QList<QHostAddress>> SystemNetworkProbe::lookup(QString host, Family family,
                                                            std::chrono::milliseconds limit) {
  LookupAnswer answer;
  const int id = QHostInfo::lookupHost(host, &answer, [&answer](const QHostInfo& info) {
    emit answer.arrived(info);
  });
  const std::optional<QHostInfo> info = co_await qCoro(&answer, &LookupAnswer::arrived, limit);
  if (!info) {
    QHostInfo::abortHostLookup(id);
    co_return {};
  }
  if (info->error() != QHostInfo::NoError) co_return {};
  QList<QHostAddress> addresses = info->addresses();
  if (family == Family::ipv6) {
    addresses.removeIf([](const QHostAddress& address) {
      return address.protocol() != QAbstractSocket::IPv6Protocol;
    });
  }
  co_return addresses;
}

QCoro::Task<bool> SystemNetworkProbe::reach(QHostAddress address, quint16 port,
                                            std::chrono::milliseconds limit) {
  QTcpSocket socket;
  socket.connectToHost(address, port);
  const bool connected = co_await qCoro(socket).waitForConnected(limit);
  socket.abort();
  co_return connected;
}

}  // namespace kivo

#include "network_probe.moc"
