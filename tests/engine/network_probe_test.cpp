#include <gtest/gtest.h>

#include <netinet/in.h>
#include <qcoro/qcorotask.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTcpServer>

#include "engine/network_probe.h"
#include "support/event_loop.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// A loopback port whose accept queue is full: further connects get no answer at all, as
// behind a firewall that drops them.
class SilentPort {
 public:
  SilentPort() {
    _listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(_listener, 0) != 0 ||
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    _port = ntohs(address.sin_port);
    // A backlog of 0 still queues one or two: fill it, never accepting.
    for (int& filler : _fillers) {
      filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), length);
    }
  }
  ~SilentPort() {
    for (int filler : _fillers) close(filler);
    close(_listener);
  }
  quint16 port() const { return _port; }

 private:
  int _listener = -1;
  int _fillers[3]{-1, -1, -1};
  quint16 _port = 0;
};

TEST(SystemNetworkProbe, ReachesAnOpenPortAndGivesUpOnASilentOneInTime) {
  SystemNetworkProbe probe;
  QTcpServer open;
  ASSERT_TRUE(open.listen(QHostAddress::LocalHost));
  EXPECT_TRUE(QCoro::waitFor(probe.reach(QHostAddress::LocalHost, open.serverPort(), 5s)));

  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(QCoro::waitFor(probe.reach(QHostAddress::LocalHost, silent.port(), 400ms)));
  // The time-out is a coarse timer, which may fire up to 5 % early.
  EXPECT_GE(clock.elapsed(), 380);
  EXPECT_LT(clock.elapsed(), 3000);
}

TEST(SystemNetworkProbe, LookupGivesUpAtItsLimitAndDropsTheLateAnswer) {
  SystemNetworkProbe probe;
  // No resolver answers before the next turn of the event loop (and nothing is cached yet):
  // the lookup is aborted, and its answer, should it come, goes nowhere.
  const QList<QHostAddress> late =
      QCoro::waitFor(probe.lookup(u"localhost"_s, NetworkProbe::Family::any, 0ms));
  EXPECT_TRUE(late.isEmpty());
  test::runFor(300ms);

  const QList<QHostAddress> found =
      QCoro::waitFor(probe.lookup(u"localhost"_s, NetworkProbe::Family::any, 5s));
  EXPECT_TRUE(found.contains(QHostAddress(QHostAddress::LocalHost)));
  // Only IPv6 addresses when asked for them.
  const QList<QHostAddress> ipv6 =
      QCoro::waitFor(probe.lookup(u"127.0.0.1"_s, NetworkProbe::Family::ipv6, 5s));
  EXPECT_TRUE(ipv6.isEmpty());
}

}  // namespace
}  // namespace kivo
