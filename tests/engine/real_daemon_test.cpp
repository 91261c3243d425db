#include <gtest/gtest.h>

#include <QFile>

#include "support/engine/daemon_folders.h"
#include "support/engine/engine_world.h"
#include "support/event_loop.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The whole road on this machine: the real daemon installed on demand through the elevation
// program, its service, the tunnel host and the tunnel library's stand-in, and the local
// service over TLS.
TEST(RealDaemon, ConnectsAndDisconnectsEndToEnd) {
  test::DaemonFolders folders;
  test::EngineWorld world({}, test::kivodPath());
  RealEngine& engine = world.engine();
  world.exitWhenChecking();
  QCoro::Task<> connecting = engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return connecting.isReady(); }, 60s));
  EXPECT_EQ(engine.phase(), Phase::on) << engine.message().value_or(QString()).toStdString();
  EXPECT_EQ(engine.checks(), 3);
  EXPECT_EQ(test::runKivod({u"ctl"_s, u"status"_s}), uR"({"tunnel":"on"})"_s);

  // The daemon wrote the tunnel configuration for the free server.
  QFile config(folders.configuration());
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_TRUE(config.readAll().contains("Endpoint = 203.0.113.10:51820\r\n"));
  config.close();

  QCoro::waitFor(engine.disconnect());
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.checks(), 0);
  EXPECT_EQ(test::runKivod({u"ctl"_s, u"status"_s}), uR"({"tunnel":"off"})"_s);
  EXPECT_FALSE(QFile::exists(folders.configuration()));
}

}  // namespace
}  // namespace kivo
