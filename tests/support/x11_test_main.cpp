#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

// Tests that need a real X11 display with OpenGL run on an Xvfb server of their own, so they
// need no display from the caller and run side by side: the server picks a free display
// number and reports it through a pipe.
namespace {

pid_t server = 0;

void stopServer() {
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
}

bool startServer() {
  int report[2];
  if (pipe(report) != 0) return false;
  server = fork();
  if (server < 0) return false;
  if (server == 0) {
    // The server ends with the test, even one that crashed, and keeps off the test's output,
    // which the test runner reads to its end.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    close(report[0]);
    const std::string fd = std::to_string(report[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(report[1]);
  std::string number;
  char c;
  while (read(report[0], &c, 1) == 1 && c != '\n') number += c;
  close(report[0]);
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
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
