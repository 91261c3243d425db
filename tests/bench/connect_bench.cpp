// Prints how long a whole free-place connect and disconnect take on this machine, with the
// local service over TLS and the real daemon, and how much of it the phases spent.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/daemon_folders.h"
#include "engine/engine_world.h"
#include "support/event_loop.h"

using namespace kivo;
using namespace std::chrono_literals;

namespace {

struct Run {
  qint64 connecting = 0;  // connect() until checking: install check, registration, tunnel start
  qint64 checking = 0;    // the three proofs
  qint64 disconnect = 0;  // disconnect() until off
};

qint64 median(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

  test::DaemonFolders folders;
  test::EngineWorld world({}, test::kivodPath());
  RealEngine& engine = world.engine();
  world.exitWhenChecking();
  // The defaults, not the tests' short waits: the floor they set is what is measured.
  engine.setTimings(ConnectTimings{});

  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) {
    world.service().configure(ApiObject{{QStringLiteral("ip"), QStringLiteral("198.51.100.7")}});
    Run run;
    QElapsedTimer clock;
    clock.start();
    QCoro::Task<> connecting = engine.connect();
    test::runUntil([&] { return engine.phase() == Phase::checking || connecting.isReady(); }, 120s);
    run.connecting = clock.elapsed();
    test::runUntil([&] { return connecting.isReady(); }, 120s);
    run.checking = clock.elapsed() - run.connecting;
    if (engine.phase() != Phase::on) {
      std::printf("run %d did not reach on: %s\n", i,
                  qPrintable(engine.message().value_or(QStringLiteral("?"))));
      return 1;
    }
    clock.restart();
    QCoro::waitFor(engine.disconnect());
    run.disconnect = clock.elapsed();
    results.push_back(run);
  }

  std::vector<qint64> connecting, checking, disconnecting;
  for (const Run& r : results) {
    connecting.push_back(r.connecting);
    checking.push_back(r.checking);
    disconnecting.push_back(r.disconnect);
  }
  std::printf("runs %d (status polls 300 ms apart, address tries 500 ms apart)\n", runs);
  std::printf("connect() to checking  median %lld ms\n", median(connecting));
  std::printf("checking to on         median %lld ms\n", median(checking));
  std::printf("connect() to on        median %lld ms\n",
              median(connecting) + median(checking));
  std::printf("disconnect() to off    median %lld ms\n", median(disconnecting));
  return 0;
}
