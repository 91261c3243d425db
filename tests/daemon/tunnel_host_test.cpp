/*
 * Runs a copy of the tunnel host as a child process and judges it by its exit code, by what it
 * prints and by the file the probe library writes when it is called. The codes checked are 1 for
 * wrong arguments, 2 for a library that is not found or is refused, 3 for a missing entry, 4 for
 * an entry that reports failure and 0 for success. Each test arranges the folders first and then
 * starts the host, because the library is looked for beside the copied program.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "daemon_support/child_process.h"
#include "daemon_support/sandbox.h"
#include "platform/file_io.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// kivo-tunnel copied into a folder of its own, with or without a tunnel library beside it.
class TunnelHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(installed());
    fs::copy_file(KIVO_TUNNEL, host());
    fs::create_directories(elsewhere());
    // Child processes inherit this variable, which is how the probe learns where to write.
    setenv("KIVO_PROBE_OUT", probeOut().c_str(), 1);
  }
  void TearDown() override { unsetenv("KIVO_PROBE_OUT"); }

  fs::path installed() const { return sandbox.root() / "installed"; }
  fs::path elsewhere() const { return sandbox.root() / "elsewhere"; }
  fs::path host() const { return installed() / "kivo-tunnel"; }
  fs::path probeOut() const { return sandbox.root() / "probe.out"; }

  // Whichever probe is given, it is installed under the one name the host loads. Overwriting lets
  // a test install it again over a changed copy.
  void installLibrary(const fs::path& library, const fs::path& folder) {
    fs::copy_file(library, folder / "libtunnel.so", fs::copy_options::overwrite_existing);
  }

  int run(const std::vector<std::string>& arguments, const fs::path& folder = {}) {
    std::vector<std::string> line = {host().string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return test::runChild(line, folder);
  }

  test::Sandbox sandbox;
};

TEST_F(TunnelHostTest, WrongArgumentsEndWithOneBeforeLoadingAnything) {
  // With a working library in place, a missing probe file shows that the host stopped at its
  // arguments and not for want of a library.
  installLibrary(TUNNEL_PROBE, installed());
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"/service"},
                                             {"/service", "a.conf", "extra"},
                                             {"/Service", "a.conf"},
                                             {"service", "a.conf"}}) {
    EXPECT_EQ(run(arguments), 1) << arguments.size();
  }
  EXPECT_FALSE(fs::exists(probeOut())) << "the library was not called";
}

TEST_F(TunnelHostTest, FindsTheLibraryOnlyBesideItself) {
  // A library in the current folder and on the search path is not used.
  installLibrary(TUNNEL_PROBE, elsewhere());
  // The dynamic loader takes the search path from the environment a program starts with, so it is
  // set before the child runs and removed straight after.
  setenv("LD_LIBRARY_PATH", elsewhere().c_str(), 1);
  const int code = run({"/service", "/x/kivo.conf"}, elsewhere());
  unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(fs::exists(probeOut()));
}

TEST_F(TunnelHostTest, ALibraryWithoutTheEntryEndsWithThree) {
  installLibrary(TUNNEL_PROBE_WITHOUT_ENTRY, installed());
  EXPECT_EQ(run({"/service", "/x/kivo.conf"}), 3);
}

TEST_F(TunnelHostTest, HandsThePathOnAndReportsTheEntrysAnswer) {
  installLibrary(TUNNEL_PROBE, installed());
  // The path has a space, letters outside ASCII and a character that takes two UTF-16 units, so a
  // slip in quoting or in the conversion to UTF-16 and back would change the text.
  const std::string path = "/var/lib/Kivo dir/Zürich 東京 😀/kivo.conf";
  EXPECT_EQ(run({"/service", path}, elsewhere()), 0);
  EXPECT_EQ(platform::readFile(probeOut()).value(), path);

  // The probe writes the path before it returns false for the ending "fail", so the file shows the
  // new path although the host ends with 4.
  EXPECT_EQ(run({"/service", "/x/kivo.fail"}), 4);
  EXPECT_EQ(platform::readFile(probeOut()).value(), "/x/kivo.fail");
}

TEST_F(TunnelHostTest, ALibraryThatOthersCouldChangeIsNotLoaded) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the library to another account";
  const auto library = installed() / "libtunnel.so";
  // The third case changes the folder and not the file: whoever can write to a folder can put
  // another library in place of the one there.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { fs::permissions(library, fs::perms(0666)); },
       library.string() + " can be changed by every account"},
      {[&] { ASSERT_EQ(chown(library.c_str(), 65534, 65534), 0); },
       library.string() + " can be changed by its owner nobody (65534)"},
      {[&] { fs::permissions(installed(), fs::perms(0777)); },
       installed().string() + " can be changed by every account"},
  };
  // Each round first restores contents, modes and root ownership, so only the change under test
  // can be the reason for the refusal.
  for (const auto& [change, said] : cases) {
    installLibrary(TUNNEL_PROBE, installed());
    fs::permissions(installed(), fs::perms(0755));
    ASSERT_EQ(chown(library.c_str(), 0, 0), 0);
    fs::permissions(library, fs::perms(0755));
    change();
    // What it says goes to the service's log.
    const auto run = test::runCapturing(
        {"/bin/sh", "-c", "exec \"$0\" /service /x/kivo.conf 2>&1", host().string()});
    // The shell merged standard error into the captured output, and its exec put the host in the
    // shell's own place, so this is the host's exit code.
    EXPECT_EQ(run.exitCode, 2) << said;
    EXPECT_TRUE(run.output.starts_with("kivo-tunnel: " + said + ", not by root only"))
        << run.output;
    EXPECT_FALSE(fs::exists(probeOut())) << said;
  }
}

}  // namespace
}  // namespace kivo
