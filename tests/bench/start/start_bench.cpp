// Runs Kivo and the floor programs (floor.cpp) side by side, interleaved, and prints the
// medians of each figure beside its floor, Kivo's ratio to it and the goal:
//   shown start -> window mapped (the plain floor), -> first frame with the globe's earth (the
//   OpenGL floor: a window drawn by one shader); hidden start -> tray icon docked and the
//   instance port serving (the floor that docks a tray icon); the memory of a shown window at
//   rest and after it was hidden again (the OpenGL floor); a hidden start's memory, ready time
//   and a later start's exit; CPU and wake-ups at rest, shown and hidden.
// The moments inside the programs ("serving", "earth") come from the marks they write where
// KIVO_START_MARKS points. "Ready" is when the process has done its start-up work: the first
// moment after which it and its children use under 2 ms of CPU in 400 ms. Needs an X display
// with a system tray; scripts/bench runs one under Xvfb:
//   start_bench [--runs N] [--kivo PATH] [--hidden-only]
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
  std::vector<std::string> arguments;
  bool picture = false;  // draws a shader's picture whose first frame is marked
  bool tray = false;     // docks a tray icon
};

// The moment a mark was written, in milliseconds after `start`, waiting for it until `limit`.
std::optional<double> waitMark(const std::string& file, const std::string& name,
                               Clock::time_point start, std::chrono::seconds limit) {
  while (Clock::now() - start < limit) {
    std::ifstream in(file);
    std::string mark;
    long long ns = 0;
    while (in >> mark >> ns) {
      if (mark != name) continue;
      const Clock::time_point at{
          std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns))};
      return std::chrono::duration<double, std::milli>(at - start).count();
    }
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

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

  // Where the program under way writes its marks.
  std::string marks() const { return _data + "/marks"; }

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
    env.push_back("KIVO_START_MARKS=" + marks());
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

// Watches the display's top-level windows: one being mapped, unmapped, or taken away from
// the root window (a tray icon docked into the tray).
class DisplayWatch {
 public:
  DisplayWatch() : _x(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(_x)) return;
    _root = xcb_setup_roots_iterator(xcb_get_setup(_x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_x, _root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_x);
    _fine = true;
  }
  ~DisplayWatch() { xcb_disconnect(_x); }
  bool fine() const { return _fine; }

  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(_x)) std::free(event);
  }

  // A window mapped by its program (not a menu or tool-tip); gives its id.
  std::optional<double> waitMapped(Clock::time_point start, std::chrono::seconds limit,
                                   xcb_window_t* window = nullptr) {
    return _waitFor(start, limit, [&](xcb_generic_event_t* event) {
      if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (map->override_redirect) return false;
      if (window) *window = map->window;
      return true;
    });
  }

  std::optional<double> waitUnmapped(xcb_window_t window, Clock::time_point start,
                                     std::chrono::seconds limit) {
    return _waitFor(start, limit, [&](xcb_generic_event_t* event) {
      return (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
             reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
    });
  }

  // A window of the root taken into another: the tray embeds the icons it docks.
  std::optional<double> waitDocked(Clock::time_point start, std::chrono::seconds limit) {
    return _waitFor(start, limit, [&](xcb_generic_event_t* event) {
      return (event->response_type & 0x7f) == XCB_REPARENT_NOTIFY &&
             reinterpret_cast<xcb_reparent_notify_event_t*>(event)->parent != _root;
    });
  }

 private:
  template <typename Match>
  std::optional<double> _waitFor(Clock::time_point start, std::chrono::seconds limit, Match match) {
    while (Clock::now() - start < limit) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(_x)) {
        const bool matched = match(event);
        std::free(event);
        if (matched) return msSince(start);
      }
      pollfd fd{xcb_get_file_descriptor(_x), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    return std::nullopt;
  }

  xcb_connection_t* _x;
  xcb_window_t _root = 0;
  bool _fine = false;
};

// Gives the window the keyboard and presses Escape there, as a person hides Kivo.
void pressEscape(xcb_window_t window) {
  const std::string command =
      "xdotool windowfocus --sync " + std::to_string(window) + " key Escape >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "start_bench: xdotool failed\n");
}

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

void recordMemory(Figures& out, const std::string& what, pid_t pid) {
  const auto [rss, pss] = memoryMiB(pid);
  record(out, what + " RSS (MiB)", rss);
  record(out, what + " PSS (MiB)", pss);
}

// A shown start: until mapped and its first picture, at rest, then hidden again.
void shownStart(const Program& program, Sandbox& sandbox, DisplayWatch& watch, Figures& out) {
  sandbox.renew();
  watch.drain();
  const auto start = Clock::now();
  const pid_t pid = sandbox.spawn(program, program.arguments);
  xcb_window_t window = 0;
  const auto mapped = watch.waitMapped(start, 20s, &window);
  record(out, "start -> window mapped (ms)", mapped);
  if (mapped) {
    if (program.picture) {
      record(out, "start -> first frame with globe (ms)",
             waitMark(sandbox.marks(), "earth", start, 10s));
      record(out, "start -> globe wholly in (ms)",
             waitMark(sandbox.marks(), "earth-whole", start, 10s));
    }
    std::this_thread::sleep_for(3s);
    const Rest rest = measureRest(pid, 3s);
    record(out, "shown idle CPU (% of a core)", rest.cpuPercent);
    record(out, "shown idle wake-ups (/s)", rest.wakeUpsPerSecond);
    recordMemory(out, "shown", pid);
    watch.drain();
    pressEscape(window);
    if (watch.waitUnmapped(window, Clock::now(), 5s)) {
      std::this_thread::sleep_for(2s);
      recordMemory(out, "shown, hidden again", pid);
      record(out, "hidden again wake-ups (/s)", measureRest(pid, 2s).wakeUpsPerSecond);
    }
  }
  stop(pid);
}

// A hidden start: until its tray icon is docked and the port serves, ready, its memory and
// rest, then a later start of the program.
void hiddenStart(const Program& program, Sandbox& sandbox, DisplayWatch& watch, Figures& out) {
  sandbox.renew();
  watch.drain();
  const auto start = Clock::now();
  std::vector<std::string> arguments = program.arguments;
  arguments.push_back("--hidden");
  const pid_t pid = sandbox.spawn(program, arguments);
  const auto docked = program.tray ? watch.waitDocked(start, 10s) : std::optional<double>(0);
  const auto serving = waitMark(sandbox.marks(), "serving", start, 10s);
  if (docked && serving)
    record(out, "hidden start -> tray docked, serving (ms)", std::max(*docked, *serving));
  const auto ready = waitReady(pid, start);
  record(out, "hidden start -> ready (ms)", ready);
  if (ready) {
    recordMemory(out, "hidden", pid);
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

// The figures in the order printed, each against the floor it is measured by, with the goal.
struct Row {
  const char* figure;
  const char* floor;
  const char* goal;
};
constexpr Row rows[] = {
    {"start -> window mapped (ms)", "floor", "1.5x"},
    {"start -> first frame with globe (ms)", "floor-gl", "2x"},
    {"start -> globe wholly in (ms)", "floor-gl", ""},
    {"hidden start -> tray docked, serving (ms)", "floor-tray", "1.3x"},
    {"hidden start -> ready (ms)", "floor-tray", ""},
    {"shown RSS (MiB)", "floor-gl", "1.5x"},
    {"shown PSS (MiB)", "floor-gl", "1.5x"},
    {"shown, hidden again RSS (MiB)", "floor-gl", ""},
    {"shown, hidden again PSS (MiB)", "floor-gl", ""},
    {"hidden RSS (MiB)", "floor-tray", ""},
    {"hidden PSS (MiB)", "floor-tray", ""},
    {"shown idle CPU (% of a core)", "floor-gl", ""},
    {"shown idle wake-ups (/s)", "floor-gl", ""},
    {"hidden CPU (% of a core)", "floor-tray", ""},
    {"hidden wake-ups (/s)", "floor-tray", "0"},
    {"hidden again wake-ups (/s)", "floor-gl", "0"},
    {"later start -> exit (ms)", "floor-tray", ""},
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  Program kivo{"kivo", KIVO_DIST_DIR "/kivo", {}, true, true};
  bool shown = true;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--hidden-only") shown = false;
    if (i + 1 == argc) break;
    if (option == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    if (option == "--kivo") kivo.path = argv[++i];
  }
  const Program floor{"floor", START_FLOOR, {}};
  const Program floorGl{"floor-gl", START_FLOOR_GL, {}, true};
  const Program floorTray{"floor-tray", START_FLOOR, {"--tray"}, false, true};
  DisplayWatch watch;
  if (!watch.fine()) {
    std::fprintf(stderr, "start_bench: needs an X display (scripts/bench runs one)\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  Sandbox sandbox;
  std::map<std::string, Figures> figures;  // by program
  const std::vector<const Program*> shownPrograms{&kivo, &floor, &floorGl};
  const std::vector<const Program*> hiddenPrograms{&kivo, &floorTray};
  for (int run = 0; run < runs; ++run) {
    // Interleaved, and each round in another order, so drift on the machine hits all.
    for (std::size_t k = 0; shown && k < shownPrograms.size(); ++k) {
      const Program& program = *shownPrograms[(run + k) % shownPrograms.size()];
      shownStart(program, sandbox, watch, figures[program.name]);
    }
    for (std::size_t k = 0; k < hiddenPrograms.size(); ++k) {
      const Program& program = *hiddenPrograms[(run + k) % hiddenPrograms.size()];
      hiddenStart(program, sandbox, watch, figures[program.name]);
    }
    std::fprintf(stderr, "round %d of %d done\n", run + 1, runs);
  }

  std::printf("%d runs each, medians\n", runs);
  std::printf("%-42s %9s %9s %-10s %7s %5s\n", "figure", "kivo", "floor", "(which)", "ratio",
              "goal");
  for (const Row& row : rows) {
    const auto& mine = figures["kivo"][row.figure];
    if (mine.empty()) continue;
    const double k = median(mine);
    const double f = median(figures[row.floor][row.figure]);
    std::printf("%-42s %9.1f %9.1f %-10s", row.figure, k, f, row.floor);
    if (f > 0.05) {
      std::printf(" %6.2fx", k / f);
    } else {
      std::printf(" %7s", "");
    }
    std::printf(" %5s\n", row.goal);
  }
  for (const char* name : {"kivo", "kivod", "kivo-tunnel"}) {
    const std::string path = std::filesystem::path(kivo.path).parent_path() / name;
    std::printf("file size of %-29s %9s\n", name, fileSize(path).c_str());
  }
  return 0;
}
