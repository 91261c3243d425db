// Prints how long a whole free-place connect and disconnect take through a real WireGuard
// tunnel, next to the floor that the sequence's fixed waits set, and the tunnel's throughput
// next to the same transfer without it. Runs in the network lab:
//   scripts/lab run build/tests/connect_bench [runs]
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "daemon_support/wake_ups.h"
#include "data/locations.h"
#include "lab/lab_world.h"
#include "support/event_loop.h"
#include "support/fake_program.h"

using namespace kivo;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The engine's pause between status polls, and the daemon's between stop polls.
constexpr qint64 statusPollMs = 300;
constexpr qint64 stopPollMs = 250;

qint64 median(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Megabits per second that iperf3 moved to the service side in three seconds.
double throughput() {
  const QString service = u"kvs-"_s + qEnvironmentVariable("KIVO_LAB");
  QProcess server;
  server.start(u"ip"_s, {u"netns"_s, u"exec"_s, service, u"iperf3"_s, u"-s"_s, u"-1"_s, u"-B"_s,
                         u"203.0.113.2"_s, u"-p"_s, u"5201"_s});
  server.waitForStarted();
  QProcess client;
  for (int attempt = 0; attempt < 50; ++attempt) {
    QThread::msleep(100);
    client.start(u"iperf3"_s,
                 {u"-c"_s, u"203.0.113.2"_s, u"-p"_s, u"5201"_s, u"-t"_s, u"3"_s, u"-J"_s});
    client.waitForFinished(20000);
    if (client.exitCode() == 0) break;
  }
  server.waitForFinished(5000);
  const QJsonObject end =
      QJsonDocument::fromJson(client.readAllStandardOutput()).object().value(u"end").toObject();
  return end.value(u"sum_received").toObject().value(u"bits_per_second").toDouble() / 1e6;
}

// The manager service of this lab: `kivod manager` in this network namespace.
pid_t managerProcess() {
  const auto here = std::filesystem::read_symlink("/proc/self/ns/net");
  std::error_code unreadable;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream commandLine(entry.path() / "cmdline");
    std::string program, verb;
    std::getline(commandLine, program, '\0');
    std::getline(commandLine, verb, '\0');
    if (program.ends_with("kivod") && verb == "manager" &&
        std::filesystem::read_symlink(entry.path() / "ns/net", unreadable) == here) {
      return std::stoi(pid);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  if (qEnvironmentVariableIsEmpty("KIVO_LAB")) {
    std::printf("run me in the network lab: scripts/lab run %s\n", argv[0]);
    return 2;
  }

  // The daemon through a script that notes each command, so the status polls can be counted.
  QTemporaryDir bin;
  const QString calls = bin.filePath(u"calls"_s);
  const QString daemon = test::writeScript(bin.path(), u"kivod"_s,
                                           u"echo \"$2\" >> '%1'\nexec '%2' \"$@\""_s.arg(
                                               calls, QStringLiteral(KIVO_DIST_DIR "/kivod")));
  test::LabWorld world(daemon);
  world.holdNumber(world.makeAccount(false));
  const double plain = throughput();

  std::vector<qint64> connecting, disconnecting, floors;
  double tunnelled = 0;
  for (int i = 0; i < runs; ++i) {
    QFile::remove(calls);
    QElapsedTimer clock;
    clock.start();
    if (!world.connectTo(freePlace())) {
      std::printf("run %d did not reach on: %s\n", i,
                  qPrintable(world.engine().message().value_or(u"?"_s)));
      return 1;
    }
    connecting.push_back(clock.elapsed());
    QFile log(calls);
    log.open(QIODevice::ReadOnly);
    const QList<QByteArray> commands = log.readAll().split('\n');
    const qsizetype polls = commands.size() - commands.indexOf("connect") - 2;
    floors.push_back(std::max<qsizetype>(0, polls - 1) * statusPollMs);
    if (i == 0) tunnelled = throughput();
    clock.restart();
    world.disconnect();
    disconnecting.push_back(clock.elapsed());
  }

  // The manager service at rest, with the tunnel up and with it down: nobody asks it anything.
  const pid_t manager = managerProcess();
  if (manager == 0) {
    std::printf("no manager service found in this lab\n");
    return 1;
  }
  double wakeUpsOn = 0, wakeUpsOff = 0;
  if (world.connectTo(freePlace())) {
    wakeUpsOn = test::wakeUpsPerSecond(manager);
    world.disconnect();
    wakeUpsOff = test::wakeUpsPerSecond(manager);
  }

  // With the client gone: a killed tunnel to traffic through a new one, by the manager alone;
  // then a tunnel that cannot come back (its configuration broken), held with its waits.
  std::vector<qint64> restoring;
  double wakeUpsHeld = 0;
  if (world.connectTo(freePlace())) {
    world.closeClient();
    for (int i = 0; i < runs; ++i) {
      // Each tunnel runs a while before it dies, as tunnels do.
      QThread::sleep(3);
      const qint64 shook = test::exitHandshake();
      QElapsedTimer clock;
      clock.start();
      kill(test::tunnelServiceProcess(), SIGKILL);
      while (clock.elapsed() < 15000 &&
             !(test::exitHandshake() > shook && test::reaches(u"203.0.113.2"_s, 443, 50ms))) {
        QThread::msleep(10);
      }
      restoring.push_back(clock.elapsed());
    }
    const QString config = test::LabWorld::labFolder() + u"/ProgramData/Kivo/kivo.conf"_s;
    QFile file(config);
    const QByteArray kept = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    std::ofstream(config.toStdString(), std::ios::trunc) << "broken\n";
    kill(test::tunnelServiceProcess(), SIGKILL);
    wakeUpsHeld = test::wakeUpsPerSecond(manager);
    std::ofstream(config.toStdString(), std::ios::trunc | std::ios::binary) << kept.toStdString();
    test::LabWorld::daemonRequest(u"disconnect"_s);
  }

  const qint64 connectFloor = median(floors);
  std::printf("runs %d, free place, real tunnel in the network lab\n", runs);
  std::printf(
      "connect() to on       median %5lld ms   floor of fixed waits %lld ms (%lld status "
      "polls 300 ms apart)   ratio %.2f\n",
      median(connecting), connectFloor, connectFloor / statusPollMs + 1,
      connectFloor ? double(median(connecting)) / connectFloor : 0.0);
  std::printf(
      "disconnect() to off   median %5lld ms   floor of fixed waits %lld ms (one stop poll)"
      "   ratio %.2f\n",
      median(disconnecting), stopPollMs, double(median(disconnecting)) / stopPollMs);
  std::printf(
      "throughput to the service side: %.0f Mbit/s without the tunnel, %.0f Mbit/s "
      "through it (%.0f%%)\n",
      plain, tunnelled, plain > 0 ? 100 * tunnelled / plain : 0.0);
  std::printf(
      "manager service (process %d) at rest: %.1f wake-ups a second while on, %.1f while off, "
      "%.1f while held with a tunnel that cannot come back (10 s each)\n",
      int(manager), wakeUpsOn, wakeUpsOff, wakeUpsHeld);
  if (!restoring.empty()) {
    std::printf("killed tunnel to traffic through a new one, no client: median %lld ms, "
                "longest %lld ms (goal 2000 ms)\n",
                median(restoring), *std::max_element(restoring.begin(), restoring.end()));
  }
  return 0;
}
