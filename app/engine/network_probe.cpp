#include "engine/network_probe.h"

#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorosignal.h>
#include <QFutureWatcher>
#include <QHostInfo>
#include <QPromise>
#include <QTcpSocket>
#include <QThreadPool>
#include <memory>

namespace kivo {

namespace {

// Lookups block their thread for as long as the resolver takes: a pool of their own keeps them
// from holding up other work; idle threads end.
struct LookupThreads : QThreadPool {
  LookupThreads() { setMaxThreadCount(4); }
};

QThreadPool& lookupThreads() {
  static LookupThreads pool;
  return pool;
}

}  // namespace

QCoro::Task<QList<QHostAddress>> SystemNetworkProbe::lookup(QString host, Family family,
                                                            std::chrono::milliseconds limit) {
  // Asked of the system's resolver each time: Qt's own lookups answer a name asked before from
  // a cache of the process for a minute, whichever name server now serves the network.
  auto promise = std::make_shared<QPromise<QHostInfo>>();
  QFutureWatcher<QHostInfo> watcher;
  watcher.setFuture(promise->future());
  lookupThreads().start([promise, host] {
    promise->start();
    promise->addResult(QHostInfo::fromName(host));
    promise->finish();
  });
  // A late answer is dropped with the watcher; its thread ends by itself.
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QFutureWatcherBase::finished, limit);
  if (!watcher.isFinished() || watcher.future().resultCount() == 0) co_return {};
  const QHostInfo info = watcher.future().result();
  if (info.error() != QHostInfo::NoError) co_return {};
  QList<QHostAddress> addresses = info.addresses();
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
