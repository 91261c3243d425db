// The platform layer's other Win32 pieces: the random source, the system's folders, files,
// the folder lock-down and the service manager's records.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "platform/file_io.h"
#include "platform/folder_lockdown.h"
#include "platform/install_folder_win.h"
#include "platform/locked_file.h"
#include "platform/random_source.h"
#include "platform/service_manager.h"
#include "platform/system_folders.h"
#include "platform/windows_api_win.h"
#include "windows_child.h"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;

TEST(PlatformWinTest, RandomBytesDifferFromCallToCall) {
  std::set<std::array<uint8_t, 32>> seen;
  for (int i = 0; i < 8; ++i) {
    std::array<uint8_t, 32> bytes{};
    ASSERT_FALSE(fillRandom(bytes));
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 8u);
  std::vector<uint8_t> none;
  EXPECT_FALSE(fillRandom(none));
}

TEST(PlatformWinTest, FoldersAreTheSystemsOwn) {
  const auto exe = executablePath();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), "platform_win_test.exe");
  EXPECT_TRUE(std::filesystem::exists(*exe));
  EXPECT_TRUE(std::filesystem::exists(systemLibraryFolder() / "kernel32.dll"));
  EXPECT_EQ(executableFileName("kivo-tunnel"), "kivo-tunnel.exe");

  const auto saved = programDataFolder();
  SetEnvironmentVariableW(L"ProgramData", L"C:\\elsewhere");
  EXPECT_EQ(programDataFolder(), std::filesystem::path(L"C:\\elsewhere"));
  // Without the variable, the system's known folder.
  SetEnvironmentVariableW(L"ProgramData", nullptr);
  EXPECT_TRUE(std::filesystem::exists(programDataFolder())) << programDataFolder();
  SetEnvironmentVariableW(L"ProgramData", saved.c_str());
}

TEST(PlatformWinTest, PrivateFileIsWrittenWholeAlsoOverAReadOnlyOne) {
  test::TemporaryFolder folder;
  const auto path = folder.path() / "kivo.conf";
  ASSERT_FALSE(writePrivateFile(path, "a much longer first text\r\n"));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_FALSE(writePrivateFile(path, "short\n"));
  EXPECT_EQ(readFile(path).value(), "short\n");
  const auto failure = writePrivateFile(folder.path() / "missing" / "x", "x");
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->message.find("missing"), std::string::npos) << failure->message;
}

TEST(PlatformWinTest, LockedFileKeepsOtherThreadsWaiting) {
  test::TemporaryFolder folder;
  const auto path = folder.path() / "device.key";
  auto first = LockedFile::open(path);
  ASSERT_TRUE(first.ok());
  ASSERT_FALSE(first.value().replace("first text, longer\n"));
  auto second = std::async(std::launch::async, [&] {
    auto file = LockedFile::open(path);
    return file.ok() ? file.value().readAll().value() : std::string("failed");
  });
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  ASSERT_FALSE(first.value().replace("key\n"));
  EXPECT_EQ(first.value().readAll().value(), "key\n");
  { auto released = std::move(first).value(); }
  EXPECT_EQ(second.get(), "key\n");
}

// Administrators own it; the system and they alone have access, nothing inherited.
void expectLocked(const std::filesystem::path& folder) {
  const std::string sddl = test::securityOf(folder);
  EXPECT_TRUE(sddl.starts_with("O:BAD:P")) << sddl;
  EXPECT_EQ(sddl.substr(sddl.find("D:")), "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)") << sddl;
}

// A folder a standard user made first: their owner, an entry of their own that a grant would
// leave in place, and files of theirs inside (a planted key would be used).
TEST(PlatformWinTest, LockDownTakesOverAStrangersFolderAndEmptiesIt) {
  if (!test::keepsFileSecurity()) GTEST_SKIP() << "this system keeps no access lists of files";
  test::TemporaryFolder folder;
  const auto data = folder.path() / "Kivo";
  std::filesystem::create_directories(data / "inner");
  ASSERT_FALSE(writePrivateFile(data / "device.key", "planted\n"));
  ASSERT_FALSE(writePrivateFile(data / "inner" / "x", "x"));
  ASSERT_TRUE(test::setSecurity(data, L"D:PAI(A;OICI;FA;;;BU)(A;OICI;FA;;;BA)"));
  ASSERT_FALSE(test::securityOf(data).starts_with("O:BA")) << "the test's account is the owner";

  EXPECT_FALSE(lockDownFolder(data));
  expectLocked(data);
  EXPECT_TRUE(std::filesystem::is_empty(data));

  // Once ours, what it holds stays on a later lock-down.
  ASSERT_FALSE(writePrivateFile(data / "device.key", "ours\n"));
  EXPECT_FALSE(lockDownFolder(data));
  expectLocked(data);
  EXPECT_EQ(readFile(data / "device.key").value(), "ours\n");
}

// A junction where the folder should be would have the system lock, write and remove whatever
// it points at.
TEST(PlatformWinTest, AJunctionInTheFoldersPlaceIsRefusedAndNeverFollowed) {
  test::TemporaryFolder folder;
  const auto elsewhere = folder.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  ASSERT_FALSE(writePrivateFile(elsewhere / "keep.txt", "keep"));
  const std::string before = test::securityOf(elsewhere);
  const auto data = folder.path() / "Kivo";
  if (!test::makeJunction(data, elsewhere)) GTEST_SKIP() << "this system makes no junctions";

  const auto refused = lockDownFolder(data);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->message.find("link or junction"), std::string::npos) << refused->message;
  EXPECT_EQ(test::securityOf(elsewhere), before);
  // Nor is anything written through one put there after the lock-down.
  for (const auto& write : {writePrivateFile(data / "device.key", "key\n"),
                            replacePrivateFile(data / "kivo.conf", "conf\n")}) {
    ASSERT_TRUE(write);
    EXPECT_NE(write->message.find("link or junction"), std::string::npos) << write->message;
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "device.key"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "kivo.conf"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "kivo.conf.new"));

  // Removing the data folder takes the junction only.
  EXPECT_FALSE(removeFolderTree(data));
  EXPECT_FALSE(std::filesystem::exists(data));
  EXPECT_EQ(readFile(elsewhere / "keep.txt").value(), "keep");
}

// Who could change what the service runs, from owners and access lists as Windows gives them
// (this system keeps none of files, so they are made up here).
TEST(PlatformWinTest, OthersWhoCouldChangeAProgramOrTheFoldersAboveItAreNamed) {
  struct Case {
    const wchar_t* sddl;
    bool refusedAsFolder;
    bool refusedAbove;
  };
  for (const Case& c : {
           // Program Files: the installer service owns it, users read and run.
           Case{L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
                L"D:P(A;CI;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
                L"(A;OICI;0x1301bf;;;SY)(A;OICI;0x1301bf;;;BA)(A;OICI;0x1200a9;;;BU)"
                L"(A;OICIIO;GA;;;CO)",
                false, false},
           // A drive's root: people may add folders of their own, and modify what they add.
           Case{L"O:SYD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;;0x4;;;AU)"
                L"(A;OICIIO;SDGXGWGR;;;AU)",
                true, false},
           // Others who may add files: a library dropped into the folder itself would load.
           Case{L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x2;;;BU)", true, false},
           // Others who may remove or rename what a folder above holds, or its rights.
           Case{L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x40;;;BU)", true, true},
           Case{L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;AU)", true, true},
           Case{L"O:BAD:P(A;;FA;;;SY)(A;;WD;;;BU)", true, true},
           // A denial does not grant, and an entry only for what is made later is not this one's.
           Case{L"O:BAD:P(D;;FA;;;BU)(A;;FA;;;BA)(A;OICIIO;FA;;;BU)", false, false},
           // An owner may rewrite the list.
           Case{L"O:BUD:P(A;;FA;;;SY)(A;;FA;;;BA)", true, true},
           Case{L"O:BA", true, true},
       }) {
    SCOPED_TRACE(fromWide(c.sddl));
    const SecurityDescriptor descriptor(c.sddl);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(!otherWriter(descriptor.owner(), descriptor.dacl(), false).empty(),
              c.refusedAsFolder);
    EXPECT_EQ(!otherWriter(descriptor.owner(), descriptor.dacl(), true).empty(), c.refusedAbove);
  }
}

TEST(PlatformWinTest, RemovingAFolderTreeTakesEverythingAndMissingIsNoFailure) {
  test::TemporaryFolder folder;
  const auto data = folder.path() / "Kivo";
  std::filesystem::create_directories(data / "inner");
  ASSERT_FALSE(writePrivateFile(data / "inner" / "kivo.conf", "x"));
  ASSERT_FALSE(writePrivateFile(data / "device.key", "x"));
  SetFileAttributesW((data / "device.key").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(removeFolderTree(data));
  EXPECT_FALSE(std::filesystem::exists(data));
  EXPECT_FALSE(removeFolderTree(data));
}

TEST(PlatformWinTest, ServiceRecordsGoToTheServiceManagerAndBack) {
  auto manager = openServiceManager();
  ASSERT_TRUE(manager.ok()) << manager.error().message;
  const ServiceRecord record{
      .name = "KivoPlatformTest",
      .displayName = "Kivo platform test",
      .description = "Made and deleted by a test.",
      .startType = StartType::demand,
      .dependencies = {"Nsi", "TcpIp"},
      .sidType = SidType::unrestricted,
      .commandLine = "\"C:\\Program Files\\Kivo\\kivo-tunnel.exe\" /service C:\\x.conf",
  };
  auto created = manager.value()->createService(record);
  ASSERT_TRUE(created.ok()) << created.error().message;
  EXPECT_FALSE(manager.value()->createService(record).ok());

  auto opened = manager.value()->openService("kivoplatformtest");
  ASSERT_TRUE(opened.ok());
  auto stored = opened.value()->record();
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_EQ(stored.value().displayName, record.displayName);
  EXPECT_EQ(stored.value().description, record.description);
  EXPECT_EQ(stored.value().startType, record.startType);
  EXPECT_EQ(stored.value().commandLine, record.commandLine);
  // Wine's service manager keeps no service SID type and hands no dependencies back.
  if (!test::underWine()) {
    EXPECT_EQ(stored.value().sidType, record.sidType);
    EXPECT_EQ(stored.value().dependencies, record.dependencies);
  }
  auto status = opened.value()->status();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value().state, ServiceState::stopped);
  EXPECT_TRUE(opened.value()->stop());

  EXPECT_FALSE(created.value()->remove());
  // Marked for deletion already, held open by another handle: no failure, it goes with that.
  EXPECT_FALSE(opened.value()->remove());
  created.value().reset();
  opened.value().reset();
  EXPECT_FALSE(manager.value()->openService(record.name).ok());
}

}  // namespace
}  // namespace kivo::platform
