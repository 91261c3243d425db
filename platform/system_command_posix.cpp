/*
 * Runs a program as a child process with a fixed environment, feeds it through one pipe and
 * collects standard output and error through another. The parent writes all the input first, then
 * reads until the output ends or the deadline passes, kills a late child, and waits for it in
 * either case. What was read becomes the result on exit code 0 and the error's text otherwise.
 * runCommand() takes the same path and drops the output.
 */
#include "platform/system_command_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kivo::platform {

namespace {

constexpr auto _deadline = std::chrono::seconds(10);
// Compared before a chunk is added, so the text can grow past it by almost one chunk: 16383 + 4096
// = 20479 bytes at most.
constexpr size_t _kept = 16384;

std::string _describe(const std::string& program, const std::vector<std::string>& arguments) {
  std::string text = program;
  for (const auto& argument : arguments) text += " " + argument;
  return text;
}

// Reads `fd` until it ends or the deadline passes; false on the deadline.
bool _readAll(int fd, std::string& out, std::chrono::steady_clock::time_point until) {
  char buffer[4096];
  for (;;) {
    // Worked out anew each round, so a program that writes a little at a time cannot stretch the
    // wait. Less than a whole millisecond left counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The output ends when the last copy of the pipe's write end is closed. A read error also ends
    // it, and the exit status then decides.
    if (got <= 0) return true;
    // Keep what is worth reading; a program that writes more only loses the tail.
    if (out.size() < _kept) out.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

std::vector<char*> plainEnvironment() {
  // Static and writable, since execve takes char* and the returned pointers must outlive this
  // call. The list ends with a null pointer, as execve requires.
  static char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  static char locale[] = "LC_ALL=C";
  return {path, locale, nullptr};
}

Result<std::string> commandOutput(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& input) {
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argvText, which must not change from here until the child has called
  // execve.
  for (auto& part : argvText) argv.push_back(part.data());
  argv.push_back(nullptr);
  auto environment = plainEnvironment();

  int in[2], err[2];
  // The close-on-exec flag keeps the pipe ends out of the new program, while the copies dup2 makes
  // stay open. Otherwise the child would hold in[1] itself and never see its input end.
  if (pipe2(in, O_CLOEXEC) != 0) return Error{std::strerror(errno)};
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return Error{std::strerror(errno)};
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(err[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(program.c_str(), argv.data(), environment.data());
    // _exit skips the exit handlers and buffers copied from the parent. The code 127 is recognised
    // below when nothing was written.
    _exit(127);
  }
  close(in[0]);
  // The parent's own write end must go, or the reading below would never see the end of the
  // output.
  close(err[1]);
  if (child < 0) {
    close(in[1]);
    close(err[0]);
    return Error{std::strerror(errno)};
  }
  // What the callers feed in (rulesets, addresses) is far below a pipe's buffer, so this write does
  // not block. A failed write makes the program fail on its own, and say so.
  [[maybe_unused]] const ssize_t written = write(in[1], input.data(), input.size());
  close(in[1]);
  std::string said;
  const bool ended = _readAll(err[0], said, std::chrono::steady_clock::now() + _deadline);
  close(err[0]);
  // Has to come before waitpid, which would otherwise wait as long as the program runs.
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return Error{_describe(program, arguments) + ": timed out"};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return said;
  said.resize(std::min<size_t>(said.size(), 2048));
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && said.empty()) said = "cannot be run";
  return Error{_describe(program, arguments) + ": " + said};
}

MaybeError runCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input) {
  auto output = commandOutput(program, arguments, input);
  if (!output.ok()) return output.error();
  return std::nullopt;
}

}  // namespace kivo::platform
