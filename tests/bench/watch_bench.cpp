// Prints how often the client's threads wake up at rest: while off, and while on, when the
// engine watches the tunnel (the daemon's status on its slow timer, the networks, the clocks).
// The real engine against the local service and the stand-in daemon:
//   build/tests/watch_bench [seconds]
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/engine/engine_world.h"
#include "support/event_loop.h"

using namespace kivo;
using namespace std::chrono_literals;

namespace {

// Times a thread of this process went to sleep and was woken again, over all its threads.
double wakeUps() {
  double count = 0;
  for (const QString& task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream in(("/proc/self/task/" + task + "/status").toStdString());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count += std::stod(line.substr(24));
  }
  return count;
}

double perSecondAtRest(std::chrono::seconds span) {
  const double before = wakeUps();
  test::runFor(span);
  return (wakeUps() - before) / double(span.count());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::chrono::seconds span(argc > 1 ? std::max(1, atoi(argv[1])) : 30);

  test::EngineWorld world;
  if (!world.service().started()) {
    std::printf("the local service did not start\n");
    return 1;
  }
  RealEngine& engine = world.engine();
  // The machine's own networks and clocks, as the client reads them.
  engine.watch().setSources(TunnelWatch::systemSources());
  world.installDaemon();
  world.holdNumber(world.makeAccount(false));
  test::runFor(2s);
  const double off = perSecondAtRest(span);

  world.exitWhenChecking();
  engine.connect();
  if (!test::runUntil([&] { return engine.phase() == Phase::on; }, 30s)) {
    std::printf("did not reach on: %s\n",
                qPrintable(engine.message().value_or(QStringLiteral("?"))));
    return 1;
  }
  test::runFor(2s);
  const double on = perSecondAtRest(span);
  const int statusChecks = world.daemonCalls().count(QStringLiteral("status"));

  std::printf("client at rest over %lld s, wake-ups of its threads:\n", qint64(span.count()));
  std::printf("  off  %6.2f /s\n", off);
  std::printf("  on   %6.2f /s   (the daemon's status every %lld ms; %d status runs so far)\n", on,
              qint64(ConnectTimings{}.watchPeriod.count()), statusChecks);
  return engine.phase() == Phase::on ? 0 : 1;
}
