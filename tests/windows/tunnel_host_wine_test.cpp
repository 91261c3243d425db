// kivo-tunnel.exe's exit codes, with the tunnel library beside it, missing, without its entry,
// and found only where it must not be looked for.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/file_io.h"
#include "platform/system_folders.h"
#include "windows_child.h"

namespace kivo::test {
namespace {

// Each test gets a fresh folder with its own copy of the host, so the only tunnel.dll beside it is
// one the test put there. The blank in "host folder" makes the program's path need quoting.
class TunnelHostWineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(host());
    std::filesystem::copy_file(distFolder() / "kivo-tunnel.exe", host() / "kivo-tunnel.exe");
  }

  std::filesystem::path host() const { return folder.path() / "host folder"; }
  static std::filesystem::path probe(const char* name) {
    return platform::executablePath()->parent_path() / name;
  }
  int run(const std::vector<std::string>& arguments, const std::filesystem::path& in = {}) {
    std::vector<std::string> line{(host() / "kivo-tunnel.exe").string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return runProgram(line, {}, in).exitCode;
  }

  TemporaryFolder folder;
};

TEST_F(TunnelHostWineTest, WrongArgumentsEndWithOneBeforeAnyLoading) {
  // With a loadable library in place, 1 can only come from the argument check, which runs before
  // the library is looked up.
  std::filesystem::copy_file(probe("tunnel_probe.dll"), host() / "tunnel.dll");
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(run({"/service"}), 1);
  // The switch is compared exactly, so a capital letter is enough to refuse it.
  EXPECT_EQ(run({"/Service", "C:\\x.conf"}), 1);
  EXPECT_EQ(run({"/service", "C:\\x.conf", "more"}), 1);
}

TEST_F(TunnelHostWineTest, TheEntryGetsThePathAndItsAnswerIsTheExitCode) {
  std::filesystem::copy_file(probe("tunnel_probe.dll"), host() / "tunnel.dll");
  const auto out = folder.path() / "given.txt";
  // The host inherits this variable from the test's process; it is cleared at the end so that
  // later runs start without it.
  SetEnvironmentVariableW(L"KIVO_PROBE_OUT", out.c_str());
  // The ï and the blank show that quoting and the text conversions keep the path whole.
  const std::string path = "C:\\ProgramData\\Kïvo dir\\kivo.conf";
  EXPECT_EQ(run({"/service", path}), 0);
  EXPECT_EQ(platform::readFile(out).value(), path);
  // A zero answer from the entry becomes exit code 4.
  EXPECT_EQ(run({"/service", "C:\\will fail"}), 4);
  SetEnvironmentVariableW(L"KIVO_PROBE_OUT", nullptr);
}

TEST_F(TunnelHostWineTest, ALibraryWithoutTheEntryEndsWithThree) {
  std::filesystem::copy_file(probe("tunnel_probe_without_entry.dll"), host() / "tunnel.dll");
  EXPECT_EQ(run({"/service", "C:\\x.conf"}), 3);
}

TEST_F(TunnelHostWineTest, OnlyTheOwnFolderAndSystem32AreSearched) {
  // The library lies in the current folder and on the search path, never beside the host.
  const auto elsewhere = folder.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::copy_file(probe("tunnel_probe.dll"), elsewhere / "tunnel.dll");
  std::wstring path(32768, L'\0');
  // The call returns the length without the terminator, which trims the buffer to the text so that
  // the old value can be joined and later restored.
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), path.size()));
  SetEnvironmentVariableW(L"PATH", (elsewhere.wstring() + L";" + path).c_str());
  EXPECT_EQ(run({"/service", "C:\\x.conf"}, elsewhere), 2);
  SetEnvironmentVariableW(L"PATH", path.c_str());
}

}  // namespace
}  // namespace kivo::test
