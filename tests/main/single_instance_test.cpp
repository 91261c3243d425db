#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "main/single_instance.h"
#include "support/event_loop.h"
#include "support/free_port.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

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
  send(port, "anything at all");
  ASSERT_TRUE(test::runUntil([&] { return shows == 2; }));

  // A connection that sends nothing asks for nothing.
  QTcpSocket silent;
  silent.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(silent.waitForConnected(2000));
  silent.disconnectFromHost();
  test::runFor(200ms);
  EXPECT_EQ(shows, 2);
}

TEST(SingleInstance, RequestsThatCameBeforeServingAreAnsweredOnceItStarts) {
  const quint16 port = test::freePort();
  SingleInstance first(port);
  ASSERT_TRUE(first.claimed());
  send(port, "show");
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

TEST(SingleInstance, SignallingNobodyGivesUpQuietly) {
  QElapsedTimer clock;
  clock.start();
  SingleInstance::signalFirst(test::freePort());
  EXPECT_LT(clock.elapsed(), 2500);
}

}  // namespace
}  // namespace kivo
