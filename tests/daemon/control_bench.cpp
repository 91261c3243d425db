// Not a test: prints how fast kivod answers over the control channel and how much memory the
// running service holds, at rest, under load and with every connection slot holding the
// heaviest request it takes in. Runs against a service installed in a sandbox.
//   control_bench [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "daemon/control_server.h"
#include "daemon/service_lifecycle.h"
#include "daemon_support/child_process.h"
#include "daemon_support/sandbox.h"
#include "daemon_support/wake_ups.h"
#include "platform/control_connection.h"
#include "platform/service_manager.h"

namespace {

using namespace kivo;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

// Compared as a whole, line end included, so a run counts as good only while no tunnel is up.
const std::string statusReply = "{\"tunnel\":\"off\"}\n";

// One full round on a connection of its own: dial, send, read the reply. A failure at any step
// gives false, as does any other reply; write reports an error by a value that tests true.
bool exchangeStatus() {
  auto connection = platform::ControlConnection::dial(std::chrono::seconds(4));
  if (!connection.ok()) return false;
  connection.value().setDeadline(Clock::now() + std::chrono::seconds(45));
  if (connection.value().write("{\"cmd\":\"status\"}\n")) return false;
  return connection.value().readLine(std::string::npos).bytes == statusReply;
}

// Takes a copy because it sorts, and needs at least one value. The index is rounded down: with 500
// runs p99 is entry 494 (0.99 * 499 = 494.01) and the median entry 249.
void printSpread(const char* what, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double share) { return micros[size_t(share * (micros.size() - 1))]; };
  std::printf("%-44s median %8.1f us   p99 %8.1f us   (%zu runs)\n", what, at(0.5), at(0.99),
              micros.size());
}

// Runs the work one after another and times each run, the check of its result included. The first
// failed run ends the program, so no figure is printed from a mix of good and failed runs.
template <class Work>
std::vector<double> timeRuns(int runs, Work work) {
  std::vector<double> micros;
  for (int i = 0; i < runs; ++i) {
    const auto begin = Clock::now();
    if (!work()) {
      std::fprintf(stderr, "a run failed\n");
      std::exit(1);
    }
    micros.push_back(Micros(Clock::now() - begin).count());
  }
  return micros;
}

// Runs a program as a caller would, with posix_spawn, and gives its output.
std::string spawn(std::vector<const char*> arguments) {
  int out[2];
  // Both ends close by themselves when the child starts its program; only the copy made on its
  // standard output stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  arguments.push_back(nullptr);
  pid_t child = 0;
  const int failed = posix_spawn(&child, arguments[0], &actions, nullptr,
                                 const_cast<char* const*>(arguments.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading, or the loop below would wait forever for
  // the end of the output.
  close(out[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; !failed && (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  // Collects the ended child, so that thousands of runs leave no zombies; the wait is part of the
  // measured time.
  if (!failed) waitpid(child, nullptr, 0);
  return output;
}

// A figure of /proc/<pid>/status: "VmRSS:", "VmHWM:", "Threads:".
long statusFigure(uint32_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the blanks after the name and stops at the unit, so "VmRSS:   5120 kB" gives
    // 5120.
    if (line.starts_with(name)) return std::atol(line.c_str() + name.size());
  }
  // Also the result when the process is gone. The peaks below start at 0, so taking the maximum
  // ignores it.
  return -1;
}

long residentKiB(uint32_t pid) {
  return statusFigure(pid, "VmRSS:");
}

// Takes a copy to sort and needs at least one value. For an even count it gives the upper of the
// two middle values: 3 for 1, 2, 3, 4.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Sends a whole line on a new connection and gives the reply; the service may stop reading
// early and answer at once.
std::string exchangeLine(const std::string& line) {
  auto connection = platform::ControlConnection::dial(std::chrono::seconds(4));
  if (!connection.ok()) return {};
  connection.value().setDeadline(Clock::now() + std::chrono::seconds(45));
  // The result of the write is dropped because a reply may be waiting even when the write was cut
  // short. A lost exchange shows as an empty string.
  connection.value().write(line);
  return connection.value().readLine(std::string::npos).bytes;
}

}  // namespace

// The order of the phases matters: the resting figures come first, because load can leave the
// service holding more memory than before.
int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 500;
  test::Sandbox sandbox;
  if (test::runCapturing({KIVOD, "install"}).output != "{\"ok\":true}\n") {
    std::fprintf(stderr, "kivod install failed\n");
    return 1;
  }
  auto manager = platform::openServiceManager();
  // Asks the service manager anew on each call and gives 0 when the service cannot be opened.
  const auto pid = [&] {
    auto service = manager.value()->openService(daemon::managerServiceName);
    return service.ok() ? service.value()->status().value().processId : 0u;
  };
  // Lets the service answer a first request before the resting figures are taken, so that its
  // start is not measured as rest.
  test::waitFor([&] { return exchangeStatus(); });
  std::printf("service resident at rest:     %ld KiB, %ld threads\n", residentKiB(pid()),
              statusFigure(pid(), "Threads:"));
  std::printf("service wake-ups at rest:     %.1f a second (10 s, no tunnel)\n",
              test::wakeUpsPerSecond(static_cast<pid_t>(pid())));

  const std::vector<const char*> ctlArguments{KIVOD, "ctl", "status"};
  const std::vector<const char*> trueArguments{"/bin/true"};
  // In turns, so a drift of the machine's speed touches both alike.
  std::vector<double> ctlMicros, trueMicros, ratios;
  for (int i = 0; i < runs; ++i) {
    const auto ctl = timeRuns(1, [&] { return spawn(ctlArguments) == statusReply; });
    const auto spawnTrue = timeRuns(1, [&] { return spawn(trueArguments).empty(); });
    ctlMicros.push_back(ctl[0]);
    trueMicros.push_back(spawnTrue[0]);
    // Dividing within a pair cancels a slowdown that hits both: 3000 us against 1000 us and 6000
    // us against 2000 us both give 3.
    ratios.push_back(ctl[0] / spawnTrue[0]);
  }
  printSpread("kivod ctl status, process start included", ctlMicros);
  printSpread("/bin/true, the same way", trueMicros);
  std::printf("kivod ctl status / /bin/true:  median of pairs %.2fx\n", median(ratios));
  printSpread("one status request on the socket", timeRuns(runs * 4, exchangeStatus));

  constexpr int clients = 50;
  const auto length = std::chrono::seconds(3);
  std::atomic<long> served = 0, failed = 0;
  std::vector<std::thread> threads;
  // One common end for the clients and the sampling loop. A request begun just before it is still
  // finished and counted.
  const auto end = Clock::now() + length;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      while (Clock::now() < end) (exchangeStatus() ? served : failed)++;
    });
  }
  long peak = 0;
  while (Clock::now() < end) {
    // The main thread samples while the clients work. A peak shorter than the pause of 50 ms can
    // slip through here.
    peak = std::max(peak, residentKiB(pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto& thread : threads) thread.join();
  std::printf("%d clients at once:            %.0f requests/s (%ld failed)\n", clients,
              double(served) / std::chrono::duration<double>(length).count(), long(failed));
  std::printf("service resident under load:  peak %ld KiB, after %ld KiB\n", peak,
              residentKiB(pid()));

  // At the caps: more callers than slots, each with the heaviest line that is parsed (just
  // under the length limit, as many values as fit) or a far longer one of deep nesting.
  std::string flat = R"({"cmd":"status","a":[)";
  while (flat.size() < daemon::requestLineLimit - 8) flat += "[],";
  // The loop stops at limit - 8 to limit - 6 bytes, as each step adds three. These five bring the
  // line to between limit - 3 and limit - 1, line end included.
  flat += "[]]}\n";
  const std::string nested = std::string((1 << 20) - 2, '[') + "\n";
  std::atomic<long> heavyFailed = 0;
  // Plain numbers, though two threads use them: only the watcher writes them, and they are read
  // after it has been joined.
  long capPeak = 0, threadPeak = 0;
  std::atomic<bool> done = false;
  std::thread watcher([&] {
    while (!done) {
      capPeak = std::max(capPeak, residentKiB(pid()));
      threadPeak = std::max(threadPeak, statusFigure(pid(), "Threads:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // The old entries are already joined, and joining them again below would throw.
  threads.clear();
  for (int i = 0; i < 4 * daemon::connectionLimit; ++i) {
    // i is copied because the loop changes it while the threads run. Odd callers send the nested
    // line and must get a format error, even ones the flat line, which must be answered normally.
    threads.emplace_back([&, i] {
      const bool ok = i % 2 ? exchangeLine(nested) == "{\"error\":\"format\"}\n"
                            : exchangeLine(flat) == statusReply;
      if (!ok) heavyFailed++;
    });
  }
  for (auto& thread : threads) thread.join();
  // Set only after the last caller is done, so that the watcher covers the whole run.
  done = true;
  watcher.join();
  std::printf("%d heaviest requests at once:  peak %ld KiB resident, %ld threads (%ld failed)\n",
              4 * daemon::connectionLimit, capPeak, threadPeak, long(heavyFailed));
  // The kernel keeps this maximum over the life of the process, so it includes peaks that fell
  // between two samples.
  std::printf("service high-water mark:      %ld KiB\n", statusFigure(pid(), "VmHWM:"));
  return 0;
}
