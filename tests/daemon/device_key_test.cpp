/*
 * Exercises how the daemon makes, stores, reuses and protects the device's private key, on real
 * files in a sandbox. The tests put files or modes in place, call deviceKey or ensureDataDir, and
 * compare the returned bytes, the stored text and the permission bits. Two tests fork, one to race
 * first requests and one to try the files as an ordinary account; their children answer through a
 * pipe or exit codes, since a failure recorded inside a child would not reach the parent.
 */
#include "daemon/device_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <thread>

#include "common/base64.h"
#include "daemon_support/sandbox.h"
#include "platform/file_io.h"
#include "platform/system_folders.h"

namespace kivo::daemon {
namespace {

// GoogleTest builds a new fixture object for each test, so no key file is carried from one test to
// the next through the sandbox member.
class DeviceKeyTest : public ::testing::Test {
 protected:
  std::filesystem::path keyPath() const { return dataDir() / "device.key"; }

  std::string storedText() const { return platform::readFile(keyPath()).value(); }

  static mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // Drops the file type and keeps the permission bits, so a folder's 040700 compares as 0700.
    // After a failed stat the zeroed struct gives 0.
    return info.st_mode & 07777;
  }

  test::Sandbox sandbox;
};

TEST_F(DeviceKeyTest, FoldersComeFromProgramDataAndTheExecutable) {
  EXPECT_EQ(dataDir(), sandbox.programData() / "Kivo");
  EXPECT_EQ(exeDir(), platform::executablePath()->parent_path());
  // Holds only while the test program is built under this name.
  EXPECT_TRUE(std::filesystem::exists(exeDir() / "device_key_test"));
}

TEST_F(DeviceKeyTest, MakesAClampedKeyOnceAndKeepsIt) {
  const auto first = deviceKey();
  ASSERT_TRUE(first.ok()) << first.error().message;
  const auto& key = first.value();
  // A clamped key has the three lowest bits of its first byte clear. In the last byte bit 7 is
  // clear and bit 6 set, so masking with 0xC0 must leave 0x40.
  EXPECT_EQ(key[0] & 7, 0);
  EXPECT_EQ(key[31] & 0xC0, 0x40);

  EXPECT_EQ(storedText(), common::base64Encode(key) + "\n");
  // 32 bytes become 44 base64 characters, padding included, and the line feed makes 45.
  EXPECT_EQ(storedText().size(), 45u);
  EXPECT_EQ(modeOf(dataDir()), 0700u);
  EXPECT_EQ(modeOf(keyPath()), 0600u);

  const auto again = deviceKey();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), key);
  EXPECT_EQ(publicKey(again.value()).value(), publicKey(key).value());
}

TEST(DeviceKeyPublicKey, IsTheBase64OfTheX25519OfTheBasePoint) {
  // Alice's key of the RFC 7748 Diffie-Hellman example.
  const std::vector<uint8_t> alice{0x77, 0x07, 0x6d, 0x0a, 0x73, 0x18, 0xa5, 0x7d, 0x3c, 0x16, 0xc1,
                                   0x72, 0x51, 0xb2, 0x66, 0x45, 0xdf, 0x4c, 0x2f, 0x87, 0xeb, 0xc0,
                                   0x99, 0x2a, 0xb1, 0x77, 0xfb, 0xa5, 0x1d, 0xb9, 0x2c, 0x2a};
  const auto text = publicKey(alice);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=");
  // One byte short of 32 and one byte over are both errors; the key is neither padded nor cut.
  EXPECT_FALSE(publicKey(std::vector<uint8_t>(31)).ok());
  EXPECT_FALSE(publicKey(std::vector<uint8_t>(33)).ok());
}

TEST_F(DeviceKeyTest, UsesAStoredKeyUnchangedAndReplacesAnUnusableOne) {
  // All ones: a stored key is used as it is, clamped or not.
  const std::vector<uint8_t> ones(32, 0xFF);
  const std::string onesText = common::base64Encode(ones);
  // kept means the all-ones key comes back and the file stays untouched; otherwise a new key must
  // replace it. The 44 characters plus keyFileLimit - 44 blanks fill the limit exactly and are
  // kept, and one more blank is too many.
  const struct {
    std::string content;
    bool kept;
  } cases[] = {
      {onesText + "\r\n", true},
      {"  \t" + onesText + " \n", true},
      {onesText, true},
      {common::base64Encode(std::vector<uint8_t>(31, 0xFF)) + "\n", false},
      {common::base64Encode(std::vector<uint8_t>(33, 0xFF)) + "\n", false},
      {"not base64 at all!\n", false},
      // Room for blanks around the key, but not for a file of any size.
      {onesText + std::string(keyFileLimit - onesText.size(), ' '), true},
      {onesText + std::string(keyFileLimit - onesText.size() + 1, ' '), false},
      {onesText + std::string(50'000'000, '\n'), false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The first pass writes its file before deviceKey has run, so the folder must be made here.
    // Later passes find it in place.
    std::filesystem::create_directories(dataDir());
    ASSERT_FALSE(platform::writePrivateFile(keyPath(), c.content));
    const auto key = deviceKey();
    ASSERT_TRUE(key.ok()) << key.error().message;
    const std::vector<uint8_t> bytes(key.value().begin(), key.value().end());
    if (c.kept) {
      EXPECT_EQ(bytes, ones) << c.content.substr(0, 80);
      EXPECT_TRUE(storedText() == c.content) << "a usable file is not rewritten";
    } else {
      EXPECT_NE(bytes, ones) << c.content.substr(0, 80);
      // The all-ones key would give 7 here, so 0 shows a freshly clamped one.
      EXPECT_EQ(key.value()[0] & 7, 0);
      EXPECT_EQ(storedText(), common::base64Encode(key.value()) + "\n") << c.content.substr(0, 80);
    }
  }
}

TEST_F(DeviceKeyTest, SimultaneousFirstRequestsFromProcessesAndThreadsEndWithOneKey) {
  constexpr int processes = 6, threadsEach = 4;
  int start[2], answers[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(answers), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t child = fork();
    if (child == 0) {
      // The read below ends only when every copy of the write end is closed, including the one
      // each child inherits. Without this close the children would wait forever.
      close(start[1]);
      char go;
      (void)!read(start[0], &go, 1);  // returns when the parent closes its end
      std::vector<std::thread> threads;
      for (int t = 0; t < threadsEach; ++t) {
        threads.emplace_back([&] {
          const auto key = deviceKey();
          // A line is at most 45 bytes, far below PIPE_BUF, so its single write is atomic and
          // lines from different threads and processes cannot mix.
          const std::string line = key.ok() ? publicKey(key.value()).value() : "failed";
          (void)!write(answers[1], (line + "\n").data(), line.size() + 1);
        });
      }
      for (auto& thread : threads) thread.join();
      // Ends the child here, without the parent's exit handlers and without running on into the
      // rest of the test.
      _exit(0);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  // The parent's own copy must go too, or the read loop below would never see the end of the pipe.
  close(answers[1]);
  // Waiting before reading cannot block the children: 24 lines of 45 bytes are 1080 bytes, which
  // fit in the pipe's buffer.
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all;
  char buffer[4096];
  for (ssize_t got; (got = read(answers[0], buffer, sizeof buffer)) > 0;) all.append(buffer, got);
  close(answers[0]);

  std::multiset<std::string> keys;
  for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
    keys.insert(all.substr(at, end - at));
  }
  ASSERT_EQ(keys.size(), size_t(processes * threadsEach));
  // The multiset keeps duplicates, so all keys are equal exactly when the first one's count is the
  // full size.
  EXPECT_EQ(keys.count(*keys.begin()), keys.size()) << all;
  EXPECT_EQ(publicKey(deviceKey().value()).value(), *keys.begin());
}

TEST_F(DeviceKeyTest, LockDownLeavesTheFolderToItsOwnerOnly) {
  std::filesystem::create_directories(dataDir());
  const auto config = dataDir() / "kivo.conf";
  std::ofstream(config) << "secret";
  // Modes are set explicitly, whatever the umask gave, so ensureDataDir has to tighten both the
  // folder and a file already in it.
  chmod(dataDir().c_str(), 0755);
  chmod(config.c_str(), 0644);

  ASSERT_FALSE(ensureDataDir());
  EXPECT_EQ(modeOf(dataDir()), 0700u);
  EXPECT_EQ(modeOf(config), 0600u);
  ASSERT_TRUE(deviceKey().ok());

  if (geteuid() != 0) GTEST_SKIP() << "an ordinary account can be tried only from root";
  // Opens the sandbox folders above to everyone, so that a refusal in the child comes from the
  // data folder and not from a parent.
  chmod(sandbox.root().c_str(), 0755);
  chmod(sandbox.programData().c_str(), 0755);
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first, because after setuid the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    if (opendir(dataDir().c_str())) _exit(11);
    if (open((dataDir() / "device.key").c_str(), O_RDONLY) >= 0) _exit(12);
    if (open(config.c_str(), O_RDONLY) >= 0) _exit(13);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no account change, 11-13: folder or file readable";
}

TEST_F(DeviceKeyTest, AFolderThatCannotBeMadeGivesNoKey) {
  // The program data folder is a file, so Kivo cannot be made in it.
  std::filesystem::remove_all(sandbox.programData());
  // Works only because the folder was removed first, as an output stream cannot open a folder.
  // ensureDataDir returns an error or nothing, so true below means it failed.
  std::ofstream(sandbox.programData()) << "in the way";
  EXPECT_TRUE(ensureDataDir());
  const auto key = deviceKey();
  ASSERT_FALSE(key.ok());
  EXPECT_FALSE(key.error().message.empty());
}

}  // namespace
}  // namespace kivo::daemon
