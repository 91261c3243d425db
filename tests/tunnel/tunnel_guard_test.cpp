/*
 * Checks that TunnelGuard runs its clean-up when the process that started it dies without a
 * release, and that its lock makes a new start wait for that clean-up. Each test forks a child as
 * the service, and learns what happened from marker files, since the clean-up runs outside the
 * test process.
 */
#include "tunnel_lib/tunnel_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "daemon_support/sandbox.h"
#include "platform/file_io.h"

namespace kivo::tunnel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A tunnel service stand-in: a child process that starts a guard whose clean-up writes
// `marker`, says so in `marker`.ready, then either releases it and ends, or waits to be killed.
pid_t startService(const fs::path& lock, const fs::path& marker, bool release,
                   std::chrono::milliseconds cleanUpTakes = 0ms) {
  // A ready file left by an earlier child would end the caller's wait before the new guard exists.
  fs::remove(marker.string() + ".ready");
  const pid_t pid = fork();
  if (pid == 0) {
    // Capturing by reference holds because the child never returns from this function: it exits or
    // waits below.
    auto guard = TunnelGuard::start(lock, [&] {
      std::this_thread::sleep_for(cleanUpTakes);
      platform::writePrivateFile(marker, "cleaned");
    });
    // _exit skips the exit handlers the child inherited from the test program.
    if (!guard.ok()) _exit(2);
    // Written only once the guard runs, so a kill after this file appears hits a guarded service.
    platform::writePrivateFile(marker.string() + ".ready", "");
    if (release) {
      guard.value().release();
      _exit(0);
    }
    // pause() returns after a handled signal, hence the loop.
    for (;;) pause();
  }
  return pid;
}

TEST(TunnelGuard, CleansUpWhenTheServiceIsKilledAndOnlyThen) {
  test::Sandbox sandbox;
  const fs::path lock = sandbox.root() / "kivo.lock";
  const fs::path marker = sandbox.root() / "cleaned";

  const pid_t released = startService(lock, marker, true);
  int status = 0;
  waitpid(released, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Its guardian is gone as well: the lock is free again at once.
  auto next = TunnelGuard::start(
      lock, [] {}, 2s);
  ASSERT_TRUE(next.ok()) << next.error().message;
  next.value().release();
  EXPECT_FALSE(fs::exists(marker));

  const pid_t killed = startService(lock, marker, false);
  ASSERT_TRUE(test::waitFor([&] { return fs::exists(marker.string() + ".ready"); }));
  kill(killed, SIGKILL);
  waitpid(killed, &status, 0);
  EXPECT_TRUE(test::waitFor([&] { return fs::exists(marker); }));
}

TEST(TunnelGuard, ANewStartWaitsForTheOldCleanUp) {
  test::Sandbox sandbox;
  const fs::path lock = sandbox.root() / "kivo.lock";
  const fs::path marker = sandbox.root() / "cleaned";
  // The 500 ms keep the clean-up running while the next start is tried; its 5 s limit leaves room
  // to wait it out.
  const pid_t killed = startService(lock, marker, false, 500ms);
  ASSERT_TRUE(test::waitFor([&] { return fs::exists(marker.string() + ".ready"); }));
  kill(killed, SIGKILL);
  int status = 0;
  waitpid(killed, &status, 0);

  auto next = TunnelGuard::start(
      lock, [] {}, 5s);
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_TRUE(fs::exists(marker)) << "started before the old tunnel was taken down";
  next.value().release();

  // This service stays alive and keeps the lock, so a wait of 100 ms has to run out.
  const pid_t stuck = startService(lock, marker, false);
  ASSERT_TRUE(test::waitFor([&] { return fs::exists(marker.string() + ".ready"); }));
  const auto refused = TunnelGuard::start(
      lock, [] {}, 100ms);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "an earlier tunnel is still being taken down");
  kill(stuck, SIGKILL);
  waitpid(stuck, &status, 0);
}

}  // namespace
}  // namespace kivo::tunnel
