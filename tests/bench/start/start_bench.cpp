// Runs Kivo and the floor program (floor.cpp) side by side, interleaved, and prints the
// medians of each figure and Kivo's ratio to the floor:
//   start -> window mapped, hidden start -> ready, memory of a hidden start, a later start's
//   exit, CPU and wake-ups of a shown window at rest and of a hidden one.
// "Ready" is when the process has done its start-up work: the first moment after which it
// and its children use under 2 ms of CPU in 400 ms. Needs an X display; scripts/bench runs it under
// Xvfb:
//   start_bench [--runs N] [--kivo PATH] [--floor PATH] [--hidden-only]
// --hidden-only skips the shown starts (quicker rounds while working on a hidden start).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sums a figure over every thread of the process.
template <typename Read>
double overThreads(pid_t pid, Read read) {
  double sum = 0;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(folder, error))
    sum += read(task.path().string());
  return sum;
}

// CPU time of the whole process, in milliseconds, to the nanosecond.
double cpuMs(pid_t pid) {
  return overThreads(pid, [](const std::string& task) {
    std::ifstream in(task + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e6;
  });
}

// Times a thread of the process went to sleep and was woken again.
double wakeUps(pid_t pid) {
  return overThreads(pid, [](const std::string& task) {
    std::ifstream in(task + "/status");
    std::string line;
    double count = 0;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count += std::stod(line.substr(24));
    return count;
  });
}

// Rss and Pss of the process in MiB.
std::pair<double, double> memoryMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  double rss = 0, pss = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    double kib = 0;
    fields >> name >> kib;
    if (name == "Rss:") rss = kib / 1024;
    if (name == "Pss:") pss = kib / 1024;
  }
  return {rss, pss};
}

// A loopback port nobody holds right now.
int freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

struct Program {
  std::string name;
  std::string path;
};

class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/kivo-start-bench-XXXXXX";
    _folder = mkdtemp(pattern);
  }
  ~Sandbox() { std::filesystem::remove_all(_folder); }

  // A fresh port and folders for the next first start.
  void renew() {
    static int round = 0;
    ++round;
    _port = freePort();
    _data = _folder + "/run" + std::to_string(round);
    std::filesystem::create_directories(_data + "/appdata");
    std::filesystem::create_directories(_data + "/runtime");
    std::filesystem::create_directories(_data + "/programdata");
  }

  pid_t spawn(const Program& program, std::vector<std::string> arguments) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("KIVO_", 0) == 0 || entry.rfind("APPDATA=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("KIVO_INSTANCE_PORT=" + std::to_string(_port));
    env.push_back("APPDATA=" + _data + "/appdata");
    env.push_back("KIVO_RUNTIME_DIR=" + _data + "/runtime");
    env.push_back("ProgramData=" + _data + "/programdata");
    // Nothing listens there: the service's requests fail at once.
    env.push_back("KIVO_SERVICE_HOST=127.0.0.1:9");
    env.push_back("QT_QPA_PLATFORM=xcb");
    arguments.insert(arguments.begin(), program.path);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.path.c_str(), &files, nullptr, argv.data(), envp.data()) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
  }

 private:
  std::string _folder;
  std::string _data;
  int _port = 0;
};

void stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Milliseconds until the process ends, or none after `limit`.
std::optional<double> waitExit(pid_t pid, Clock::time_point start, std::chrono::seconds limit) {
  while (Clock::now() - start < limit) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return msSince(start);
    std::this_thread::sleep_for(200us);
  }
  return std::nullopt;
}

// Watches the display for a top-level window being mapped.
class MapWatch {
 public:
  MapWatch() : _x(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(_x)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_x);
    _fine = true;
  }
  ~MapWatch() { xcb_disconnect(_x); }
  bool fine() const { return _fine; }

  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(_x)) std::free(event);
  }

  std::optional<double> waitMapped(Clock::time_point start, std::chrono::seconds limit) {
    while (Clock::now() - start < limit) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(_x)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                            !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
        std::free(event);
        if (mapped) return msSince(start);
      }
      pollfd fd{xcb_get_file_descriptor(_x), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    return std::nullopt;
  }

 private:
  xcb_connection_t* _x;
  bool _fine = false;
};

// CPU time of the process and of the children it waits for (the daemon's control client),
// each thread counted at the most it reached, so threads and children that end keep their
// share.
class TreeCpu {
 public:
  explicit TreeCpu(pid_t pid) : _pid(pid) {}

  double ms() {
    std::vector<pid_t> processes{_pid};
    for (std::size_t i = 0; i < processes.size(); ++i) {
      const std::string folder = "/proc/" + std::to_string(processes[i]) + "/task";
      std::error_code error;
      for (const auto& task : std::filesystem::directory_iterator(folder, error)) {
        const std::string path = task.path().string();
        std::ifstream stat(path + "/schedstat");
        double ns = 0;
        if (stat >> ns) {
          double& seen = _seen[std::stoi(task.path().filename().string())];
          seen = std::max(seen, ns / 1e6);
        }
        std::ifstream children(path + "/children");
        pid_t child = 0;
        while (children >> child) processes.push_back(child);
      }
    }
    double sum = 0;
    for (const auto& [tid, ms] : _seen) sum += ms;
    return sum;
  }

 private:
  pid_t _pid;
  std::map<pid_t, double> _seen;  // by thread id
};

// Samples the CPU of the process and its children until they rest; gives the moment the
// start-up work ended.
std::optional<double> waitReady(pid_t pid, Clock::time_point start) {
  constexpr double restMs = 400, restCpuMs = 2;
  TreeCpu cpu(pid);
  std::vector<std::pair<double, double>> samples;  // (time, cpu)
  while (msSince(start) < 15'000) {
    samples.emplace_back(msSince(start), cpu.ms());
    std::this_thread::sleep_for(1ms);
    // The earliest sample from which the next 400 ms used under 2 ms of CPU.
    const double now = samples.back().first;
    if (now < restMs) continue;
    for (const auto& [time, used] : samples) {
      if (time > now - restMs) break;
      const auto later = std::lower_bound(samples.begin(), samples.end(), time + restMs,
                                          [](const auto& s, double t) { return s.first < t; });
      if (later != samples.end() && later->second - used < restCpuMs) return time;
    }
  }
  return std::nullopt;
}

struct Rest {
  double cpuPercent;
  double wakeUpsPerSecond;
};

Rest measureRest(pid_t pid, std::chrono::milliseconds span) {
  const double cpu = cpuMs(pid);
  const double wakes = wakeUps(pid);
  std::this_thread::sleep_for(span);
  const double seconds = span.count() / 1000.0;
  return {(cpuMs(pid) - cpu) / seconds / 10, (wakeUps(pid) - wakes) / seconds};
}

using Figures = std::map<std::string, std::vector<double>>;

void record(Figures& figures, const std::string& name, std::optional<double> value) {
  if (value) figures[name].push_back(*value);
}

// A shown start: until mapped, then at rest.
void shownStart(const Program& program, Sandbox& sandbox, MapWatch& watch, Figures& out) {
  sandbox.renew();
  watch.drain();
  const auto start = Clock::now();
  const pid_t pid = sandbox.spawn(program, {});
  const auto mapped = watch.waitMapped(start, 20s);
  record(out, "start -> mapped (ms)", mapped);
  if (mapped) {
    std::this_thread::sleep_for(5s);
    const Rest rest = measureRest(pid, 4s);
    record(out, "shown idle CPU (% of a core)", rest.cpuPercent);
    record(out, "shown idle wake-ups (/s)", rest.wakeUpsPerSecond);
  }
  stop(pid);
}

// A hidden start: until ready, its memory and rest, then a later start of the program.
void hiddenStart(const Program& program, Sandbox& sandbox, Figures& out) {
  sandbox.renew();
  const auto start = Clock::now();
  const pid_t pid = sandbox.spawn(program, {"--hidden"});
  const auto ready = waitReady(pid, start);
  record(out, "hidden start -> ready (ms)", ready);
  if (ready) {
    const auto [rss, pss] = memoryMiB(pid);
    record(out, "hidden RSS (MiB)", rss);
    record(out, "hidden PSS (MiB)", pss);
    const Rest rest = measureRest(pid, 2s);
    record(out, "hidden CPU (% of a core)", rest.cpuPercent);
    record(out, "hidden wake-ups (/s)", rest.wakeUpsPerSecond);
    const auto laterStart = Clock::now();
    const pid_t later = sandbox.spawn(program, {});
    const auto ended = waitExit(later, laterStart, 10s);
    if (!ended) stop(later);
    record(out, "later start -> exit (ms)", ended);
  }
  stop(pid);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string fileSize(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  if (error) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MiB", bytes / 1048576.0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  Program kivo{"kivo", KIVO_DIST_DIR "/kivo"};
  Program floor{"floor", START_FLOOR};
  bool shown = true;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--hidden-only") shown = false;
    if (i + 1 == argc) break;
    if (option == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    if (option == "--kivo") kivo.path = argv[++i];
    if (option == "--floor") floor.path = argv[++i];
  }
  MapWatch watch;
  if (!watch.fine()) {
    std::fprintf(stderr, "start_bench: needs an X display (scripts/bench runs one)\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  Sandbox sandbox;
  Figures figures[2];
  const Program* programs[2] = {&kivo, &floor};
  for (int run = 0; run < runs; ++run) {
    // Interleaved, and each round in the other order, so drift on the machine hits both.
    for (int k = 0; shown && k < 2; ++k) {
      const int i = (run + k) % 2;
      shownStart(*programs[i], sandbox, watch, figures[i]);
    }
    for (int k = 0; k < 2; ++k) {
      const int i = (run + k) % 2;
      hiddenStart(*programs[i], sandbox, figures[i]);
    }
    std::fprintf(stderr, "round %d of %d done\n", run + 1, runs);
  }

  std::printf("%d runs each, medians\n", runs);
  std::printf("%-32s %10s %10s %8s\n", "figure", "kivo", "floor", "ratio");
  for (const auto& [name, values] : figures[0]) {
    const double k = median(values);
    const double f = median(figures[1][name]);
    std::printf("%-32s %10.1f %10.1f", name.c_str(), k, f);
    if (f > 0.05) std::printf(" %7.2fx", k / f);
    std::printf("\n");
  }
  for (const char* name : {"kivo", "kivod", "kivo-tunnel"}) {
    const std::string path = std::filesystem::path(kivo.path).parent_path() / name;
    std::printf("file size of %-19s %10s\n", name, fileSize(path).c_str());
  }
  return 0;
}
