/*
 * Starts programs for the tests with fork and execv, waits for them under a time limit and tells
 * whether a process has ended. One runner only polls for the exit code; the other also feeds
 * standard input from a thread while it gathers the output. Both kill a child that outlives its
 * limit and reap it before they return.
 */
#include "daemon_support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

namespace kivo::test {

int runChild(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
             std::chrono::milliseconds limit) {
  // execv wants writable char pointers, hence the copies. They must stay unchanged until the exec,
  // as argv points into them. Building the list before fork leaves the child only system calls to
  // make.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // Code 126 means the folder could not be entered and 127 that the program could not be
    // started. _exit skips the exit handlers and buffered output inherited from the test process.
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildOutput runCapturing(const std::vector<std::string>& arguments, const std::string& input,
                         std::chrono::milliseconds limit) {
  // A child that stops reading its input must not take the test down with it.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int in[2], out[2];
  // The close-on-exec flag is not copied by dup2, so the program keeps just descriptors 0 and 1.
  // If it also held the write end of its own input, it would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0) return {};
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end open, its reads could never reach the end of the output.
  close(out[1]);
  // Writing from a second thread prevents a deadlock: with large data both pipes can fill, and the
  // child would wait for its output to be read while the parent waited to write.
  std::thread writer([fd = in[1], &input] {
    for (size_t done = 0; done < input.size();) {
      const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    close(fd);
  });

  ChildOutput result;
  const auto end = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  for (;;) {
    // The remaining time is worked out anew each round, so the limit covers the whole run and not
    // each wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd entry{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) == 0) {
      kill(child, SIGKILL);
      killed = true;
      break;
    }
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  // Reaped before the join: once the child's read end is gone, a writer still blocked on a full
  // pipe gets an error and finishes.
  waitpid(child, &status, 0);
  writer.join();
  if (!killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

bool processEnded(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The line looks like "4321 (name) S ...". The name may itself contain parentheses or spaces, so
  // the last ")" is sought and the state letter stands two characters after it.
  const auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

}  // namespace kivo::test
