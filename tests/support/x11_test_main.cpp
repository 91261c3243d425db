#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Tests that need a real X11 display with OpenGL run on an Xvfb server of their own, so they
// need no display from the caller and run side by side: the server picks a free display
// number and reports it through a pipe. With KIVO_TEST_SESSION_BUS set they also get a
// session bus of their own with the accessibility bus on it, started as a desktop session
// starts it (its registry starts when first asked for).
namespace {

pid_t server = 0;
pid_t bus = 0;
pid_t launcher = 0;

void stop(pid_t child) {
  if (child > 0) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
}

void stopServer() {
  stop(launcher);
  stop(bus);
  stop(server);
}

// Starts `argv` with its standard output and error quiet; `report`, when given, stays open in
// the child for it to say where it listens.
pid_t start(const std::vector<std::string>& argv, int report[2] = nullptr) {
  const pid_t child = fork();
  if (child != 0) return child;
  // The child ends with the test, even one that crashed, and keeps off the test's output,
  // which the test runner reads to its end.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  if (report) close(report[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Starts `argv` (see `start`) and returns the first line it writes to `report`.
std::string startReporting(pid_t& child, const std::vector<std::string>& argv, int report[2]) {
  child = start(argv, report);
  if (child < 0) return {};
  std::string line;
  char c;
  while (read(report[0], &c, 1) == 1 && c != '\n') line += c;
  close(report[0]);
  return line;
}

bool startBus() {
  int report[2];
  if (pipe(report) != 0) return false;
  const std::string address = startReporting(bus,
                                             {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                              "--print-address=" + std::to_string(report[1])},
                                             report);
  if (address.empty()) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // The accessibility bus puts its socket here: one of the test's own, gone with it.
  static std::string runtime =
      (std::filesystem::temp_directory_path() / "kivo-bus-XXXXXX").string();
  if (!mkdtemp(runtime.data())) return false;
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
  });
  launcher = start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
  if (launcher < 0) return false;
  // Qt serves assistive tools once the accessibility bus answers, with no reader running.
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  return true;
}

bool startServer() {
  int report[2];
  if (pipe(report) != 0) return false;
  const std::string number =
      startReporting(server,
                     {"Xvfb", "-displayfd", std::to_string(report[1]), "-screen", "0",
                      "1024x768x24", "-nolisten", "tcp", "-noreset"},
                     report);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!startServer()) {
    std::fprintf(stderr, "could not start Xvfb (run scripts/setup)\n");
    stopServer();
    return 1;
  }
  std::atexit(stopServer);
  if (std::getenv("KIVO_TEST_SESSION_BUS") && !startBus()) {
    std::fprintf(stderr, "could not start a session bus (run scripts/setup)\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
