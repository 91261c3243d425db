/*
 * Checks how the process holding a loopback TCP port answers later starts, which connect to that
 * port and send bytes to have the window shown. A server is built on a fresh port, has to report
 * claimed(), and then gets from accept() the callback that counts the shows. Requests are counted
 * as runUntil() and runFor() turn the event loop, so expectations come after one of them. The
 * fixture tests load the same server with silent, endless or rapid connections and finish with
 * laterStartShows(), which proves that an ordinary start still gets through. The last test takes
 * the sending side and times signalFirst() against ports that give no answer.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include <memory>

#include "main/single_instance.h"
#include "support/event_loop.h"
#include "support/free_port.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The connect succeeds even before the server's event loop runs, because the kernel completes the
// handshake for a listening socket. A failed ASSERT leaves only this helper, so the calling test
// goes on and fails at its own count.
void send(quint16 port, const QByteArray& bytes) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(socket.waitForConnected(2000));
  socket.write(bytes);
  ASSERT_TRUE(socket.waitForBytesWritten(2000));
  socket.disconnectFromHost();
}

TEST(SingleInstance, AnyBytesFromALaterStartAskToShow) {
  const quint16 port = test::freePort();
  SingleInstance first(port);
  ASSERT_TRUE(first.claimed());
  int shows = 0;
  first.accept([&] { ++shows; });

  send(port, "show");
  ASSERT_TRUE(test::runUntil([&] { return shows == 1; }));
  // Requests close together count as one, so the second is sent only after the gap has passed;
  // sooner, it could be merged into the first and `shows` would stay at 1.
  test::runFor(SingleInstance::burstGap + 100ms);
  send(port, "anything at all");
  ASSERT_TRUE(test::runUntil([&] { return shows == 2; }));

  // A connection that sends nothing asks for nothing.
  QTcpSocket silent;
  silent.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(silent.waitForConnected(2000));
  silent.disconnectFromHost();
  // An event that must not happen cannot be waited for, so the loop runs for a fixed time; checked
  // at once, the count would be 2 whatever the server did with the connection.
  test::runFor(200ms);
  EXPECT_EQ(shows, 2);
}

TEST(SingleInstance, RequestsThatCameBeforeServingAreAnsweredOnceItStarts) {
  const quint16 port = test::freePort();
  SingleInstance first(port);
  ASSERT_TRUE(first.claimed());
  send(port, "show");
  // The loop turns while no callback is set, so the request can reach the server early; it must be
  // kept until accept() and not dropped.
  test::runFor(100ms);

  int shows = 0;
  first.accept([&] { ++shows; });
  EXPECT_TRUE(test::runUntil([&] { return shows == 1; }));
}

TEST(SingleInstance, PortHeldByAnyProgramMeansALaterStart) {
  const quint16 port = test::freePort();
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost), port));
  SingleInstance second(port);
  EXPECT_FALSE(second.claimed());
}

// Any local program can connect to the port: it gets no more than a later start does.
class HostileClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first.claimed());
    first.accept([&] { ++shows; });
  }

  // The check is an EXPECT because ASSERT cannot be used in a function that returns a value; after
  // a failed connect the caller still gets a socket, an unconnected one.
  std::unique_ptr<QTcpSocket> open() {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    EXPECT_TRUE(socket->waitForConnected(2000));
    return socket;
  }

  // A later start, as the program makes it, still brings the window up.
  void laterStartShows() {
    test::runFor(SingleInstance::burstGap + 100ms);
    const int before = shows;
    SingleInstance::signalFirst(port);
    EXPECT_TRUE(test::runUntil([&] { return shows == before + 1; }));
  }

  // Declared before `first`, whose initializer reads it: members are initialized in the order of
  // declaration.
  const quint16 port = test::freePort();
  SingleInstance first{port};
  int shows = 0;
};

TEST_F(HostileClient, ManySilentConnectionsStayFewAndEachIsClosedSoon) {
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (int i = 0; i < 40; ++i) {
    sockets.push_back(open());
    test::runFor(5ms);
    // Checked after each new connection, so a peak above the limit is caught even if the number
    // has fallen again by the end.
    ASSERT_LE(first.openConnections(), SingleInstance::maxOpen);
  }
  test::runFor(100ms);
  const auto closed = [&] {
    return std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
      return socket->state() == QAbstractSocket::UnconnectedState;
    });
  };
  // Connections over the limit are closed without waiting for the silence deadline: if maxOpen
  // were 8, at least 32 of the 40 would have to be closed by now.
  EXPECT_GE(closed(), 40 - SingleInstance::maxOpen);
  // The newest ones, silent too, go at the deadline; none asked to show.
  EXPECT_TRUE(test::runUntil([&] { return closed() == 40; }, SingleInstance::silenceLimit + 2s));
  EXPECT_EQ(first.openConnections(), 0);
  EXPECT_EQ(shows, 0);
  laterStartShows();
}

TEST_F(HostileClient, AConnectionThatKeepsSendingCountsOnce) {
  std::unique_ptr<QTcpSocket> flood = open();
  // The server is expected to close the connection while it is still sending, which ends the loop
  // early; 200 rounds are only the bound if it does not.
  for (int i = 0; i < 200 && flood->state() == QAbstractSocket::ConnectedState; ++i) {
    flood->write("show");
    flood->flush();
    test::runFor(2ms);
  }
  EXPECT_TRUE(test::runUntil([&] { return flood->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(shows, 1);
  laterStartShows();
}

TEST_F(HostileClient, ABurstOfRequestsShowsTheWindowOnce) {
  for (int i = 0; i < 50; ++i) {
    // The socket is destroyed at the end of each round, so these are 50 separate connections with
    // one request each, where the flood above is many writes on one connection.
    std::unique_ptr<QTcpSocket> socket = open();
    socket->write("show");
    socket->flush();
    test::runFor(5ms);
  }
  test::runFor(200ms);
  EXPECT_EQ(shows, 1);
  laterStartShows();
}

// The time a later start takes to give up on `port`.
qint64 signalTime(quint16 port) {
  QElapsedTimer clock;
  clock.start();
  SingleInstance::signalFirst(port);
  return clock.elapsed();
}

TEST(SingleInstance, ALaterStartGivesUpWithinItsOneDeadline) {
  // The extra 500 ms allows for a slow machine. The same limit covers three ways to get no answer:
  // a refused connect, a connection nobody serves, and a connect that stays pending.
  const qint64 limit = SingleInstance::signalLimit.count() + 500;
  EXPECT_LT(signalTime(test::freePort()), limit);  // nobody listens

  // A first instance that accepts and never reads.
  const quint16 deaf = test::freePort();
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), deaf));
  EXPECT_LT(signalTime(deaf), limit);

  // One that never accepts, its queue full: the kernel leaves the connect unanswered.
  const quint16 stuck = test::freePort();
  // A raw socket is used because QTcpServer accepts connections by itself whenever the event loop
  // runs, which would empty the queue this case needs full.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(stuck);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<std::unique_ptr<QTcpSocket>> queued;
  // Linux still queues a connection with a backlog of 0, so one client is not enough to fill the
  // queue; with three, a further connect is left waiting.
  for (int i = 0; i < 3; ++i) {
    queued.push_back(std::make_unique<QTcpSocket>());
    queued.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), stuck);
  }
  test::runFor(200ms);
  const qint64 stuckTime = signalTime(stuck);
  EXPECT_LT(stuckTime, limit);
  EXPECT_GE(stuckTime, SingleInstance::signalLimit.count() - 100);  // it did wait for an answer
  ::close(listener);
}

}  // namespace
}  // namespace kivo
