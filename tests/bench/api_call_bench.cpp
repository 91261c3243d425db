// Not a test: prints what one call to the service costs the UI thread, next to a floor that
// makes the same request over the toolkit's own TLS socket, trusting only the service's
// authority. Interleaved runs against a local kivo-devservice:
//   build/tests/api_call_bench [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "api/service_api.h"
#include "support/dev_service.h"
#include "support/event_loop.h"

using namespace kivo;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Counts only the calling thread, so work on other threads is left out: 2 s and 500000000 ns give
// 2500 ms.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each measure() call adds one entry to all three lists, even when the call failed.
struct Figures {
  std::vector<double> wall, cpu, stall;
};

// Runs `call` (which sets `done` when its answer is in) and records the wall time, the UI
// thread's CPU time and the longest time the event loop could not turn.
bool measure(Figures& figures, const std::function<void(bool& done, bool& ok)>& call) {
  QElapsedTimer sinceTick;
  double longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  // A 1 ms timer can fire only while the event loop turns, so the longest gap between ticks is the
  // longest stall. An idle loop therefore reads about 1 ms, not zero.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  bool done = false;
  bool ok = false;
  QElapsedTimer wall;
  wall.start();
  const double cpuBefore = threadCpuMs();
  sinceTick.start();
  tick.start();
  call(done, ok);
  // After 20 s without an answer ok is still false, and the caller learns of it from the result.
  test::runUntil([&] { return done; }, 20s);
  // Counts the gap after the last tick too: with the last tick at 2 ms and the end at 9 ms, the
  // stall is at least 7 ms.
  longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
  figures.wall.push_back(double(wall.nsecsElapsed()) / 1e6);
  figures.cpu.push_back(threadCpuMs() - cpuBefore);
  figures.stall.push_back(longest);
  return ok;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; an even
// count gives the upper middle value, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Text that is no number reads as 0 and is raised to one run, so the medians have a value.
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  test::DevService service;
  if (!service.started()) {
    std::fprintf(stderr, "api_call_bench: the local service did not start\n");
    return 1;
  }

  QSslConfiguration floorTrust = QSslConfiguration::defaultConfiguration();
  floorTrust.setCaCertificates(QSslCertificate::fromPath(service.caFile()));
  // Connection: close makes the server end the connection after its answer, which the floor uses
  // as the sign that the answer is complete.
  const QByteArray floorRequest = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Connection: close\r\n\r\n";

  Figures kivoFigures;
  Figures floorFigures;
  bool allAnswered = true;
  for (int run = 0; run < runs; ++run) {
    // The &= does not short-circuit, so the remaining runs are still made after a failed one.
    allAnswered &= measure(kivoFigures, [](bool& done, bool& ok) {
      // The references are passed as parameters, which live in the coroutine's frame. Captures
      // would live in the temporary lambda, which is gone once the call first suspends.
      [](bool& done, bool& ok) -> QCoro::Task<> {
        ok = (co_await apiCall(u"GET"_s, u"/api/me"_s)).has_value();
        done = true;
      }(done, ok);
    });
    // A new socket for each run makes the floor pay for connecting each time; it sits outside the
    // lambda because the exchange goes on after that returns.
    QSslSocket socket;
    allAnswered &= measure(floorFigures, [&](bool& done, bool& ok) {
      socket.setSslConfiguration(floorTrust);
      QObject::connect(&socket, &QSslSocket::encrypted, [&] { socket.write(floorRequest); });
      QObject::connect(&socket, &QSslSocket::disconnected, [&] {
        ok = socket.readAll().startsWith("HTTP/1.1 200");
        done = true;
      });
      // Ends the wait on an error without touching ok, so a failed connection does not use up the
      // 20 s.
      QObject::connect(&socket, &QSslSocket::errorOccurred, [&] { done = true; });
      socket.connectToHostEncrypted(u"127.0.0.1"_s, service.port());
    });
  }
  if (!allAnswered) {
    std::fprintf(stderr, "api_call_bench: a call went unanswered\n");
    return 1;
  }

  std::printf("one GET /api/me, median of %d interleaved runs (ms)\n", runs);
  std::printf("%-28s %8s %8s %8s\n", "", "kivo", "floor", "ratio");
  const auto row = [](const char* what, const std::vector<double>& kivo,
                      const std::vector<double>& floor) {
    // A ratio above 1 means the floor is cheaper: medians of 12 and 8 print 1.50x.
    std::printf("%-28s %8.2f %8.2f %7.2fx\n", what, median(kivo), median(floor),
                median(kivo) / median(floor));
  };
  row("wall time", kivoFigures.wall, floorFigures.wall);
  row("UI thread CPU", kivoFigures.cpu, floorFigures.cpu);
  row("longest event-loop stall", kivoFigures.stall, floorFigures.stall);
  return 0;
}
