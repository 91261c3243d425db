#include "tunnel_lib/resolver_config.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "daemon_support/sandbox.h"
#include "platform/file_io.h"

namespace kivo::tunnel {
namespace {

namespace fs = std::filesystem;

const std::string person = "# the system's\nnameserver 192.168.1.1\nsearch lan\n";
const std::string another = "# another program's\nnameserver 192.168.9.9\n";
const std::vector<std::string> tunnelServers{"10.64.0.1", "fd6b::1"};

class ResolverConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folderPath);
    write(file, person);
    // What an apply writes, taken from a file of its own.
    const fs::path scratch = sandbox.root() / "scratch.conf";
    write(scratch, person);
    ASSERT_FALSE(ResolverConfig(scratch, sandbox.root() / "scratch.resolv").apply(tunnelServers));
    ours = read(scratch);
  }

  static void write(const fs::path& path, const std::string& content) {
    ASSERT_FALSE(platform::writePrivateFile(path, content));
    chmod(path.c_str(), 0644);
  }
  static std::string read(const fs::path& path) { return platform::readFile(path).value(); }
  static struct stat info(const fs::path& path) {
    struct stat result {};
    stat(path.c_str(), &result);
    return result;
  }
  // Only the file, its backup and the record of what was written: no temporary left behind.
  std::vector<std::string> folder() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folderPath)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::Sandbox sandbox;
  fs::path folderPath = sandbox.root() / "etc";
  fs::path file = folderPath / "resolv.conf";
  fs::path backup = folderPath / "kivo.resolv";
  std::string ours;
};

// The file as the tunnel finds it at a connect, and as it may be while on (a kill, a power
// loss, another program): the backup never becomes ours, an empty or a partial file, and the
// person's file comes back at the restore wherever it should.
struct ResolverState {
  const char* name;
  std::optional<std::string> backupFound;  // left by a run that did not restore
  std::function<std::string(const std::string& ours)> found;
  std::function<std::string(const std::string& ours)> whileOn;  // empty: untouched
  std::string backupTaken;
  std::string restored;
};

TEST_F(ResolverConfigTest, EveryStateOfTheFileGivesThePersonsFileBack) {
  const auto is = [](std::string text) { return [text](const std::string&) { return text; }; };
  const auto cut = [](size_t keep) {
    return [keep](const std::string& ours) { return ours.substr(0, keep); };
  };
  const ResolverState states[] = {
      {"a plain file", {}, is(person), {}, person, person},
      {"the person's own empty file", {}, is(""), {}, "", ""},
      {"ours after a crash",
       person,
       [](const std::string& ours) { return ours; },
       {},
       person,
       person},
      {"another program's since a crash", person, is(another), {}, another, another},
      {"ours cut short to nothing", person, is(""), {}, person, person},
      {"ours cut short in the marker", person, cut(6), {}, person, person},
      {"ours cut short after the marker", person, cut(50), {}, person, person},
      {"ours zero-filled by a power loss", person, is(std::string(64, '\0')), {}, person, person},
      {"the person's cut short by a restore", person, is(person.substr(0, 20)), {}, person, person},
      {"emptied while on", {}, is(person), is(""), person, person},
      {"ours cut short while on", {}, is(person), cut(30), person, person},
      {"another program's while on", {}, is(person), is(another), person, another},
      {"ours with a line added while on",
       {},
       is(person),
       [](const std::string& ours) { return ours + "nameserver 8.8.8.8\n"; },
       person,
       person},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    if (state.backupFound) write(backup, *state.backupFound);
    write(file, state.found(ours));

    ResolverConfig resolver(file, backup);
    ASSERT_FALSE(resolver.apply(tunnelServers));
    EXPECT_EQ(read(file), ours);
    EXPECT_TRUE(resolver.ours());
    EXPECT_EQ(read(backup), state.backupTaken);
    EXPECT_EQ(info(file).st_mode & 0777, 0644u);
    EXPECT_EQ(folder(),
              (std::vector<std::string>{"kivo.resolv", "kivo.resolv.written", "resolv.conf"}));

    if (state.whileOn) {
      write(file, state.whileOn(ours));
      EXPECT_FALSE(resolver.ours());
    }
    // A new process after a crash, as at the next start.
    ASSERT_FALSE(ResolverConfig(file, backup).restore());
    EXPECT_EQ(read(file), state.restored);
    EXPECT_FALSE(resolver.ours());
    EXPECT_EQ(folder(), (std::vector<std::string>{"resolv.conf"}));
    // Nothing to restore is no error and changes nothing.
    ASSERT_FALSE(resolver.restore());
    EXPECT_EQ(read(file), state.restored);
  }
}

TEST_F(ResolverConfigTest, OursLeftWithoutABackupIsNeverTakenForThePersons) {
  write(file, ours);
  ResolverConfig resolver(file, backup);
  ASSERT_FALSE(resolver.apply({"10.64.0.2"}));
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_TRUE(resolver.ours());
}

TEST_F(ResolverConfigTest, AnotherServerOfOursKeepsTheFirstBackup) {
  ResolverConfig resolver(file, backup);
  ASSERT_FALSE(resolver.apply({"10.64.0.1"}));
  ASSERT_FALSE(resolver.apply({"10.64.0.2"}));
  EXPECT_NE(read(file).find("nameserver 10.64.0.2\n"), std::string::npos);
  EXPECT_EQ(read(file).find("10.64.0.1"), std::string::npos);
  EXPECT_EQ(read(backup), person);
  ASSERT_FALSE(resolver.restore());
  EXPECT_EQ(read(file), person);
}

TEST_F(ResolverConfigTest, TheFileIsReplacedWholeKeepingItsOwnerAndModeAndALinkStaysALink) {
  const auto before = info(file);
  ResolverConfig resolver(file, backup);
  ASSERT_FALSE(resolver.apply(tunnelServers));
  EXPECT_NE(info(file).st_ino, before.st_ino);
  EXPECT_EQ(info(file).st_mode & 07777, 0644u);
  EXPECT_EQ(info(file).st_uid, before.st_uid);
  ASSERT_FALSE(resolver.restore());
  EXPECT_EQ(read(file), person);

  // A link to another program's file (not resolved's): that file is written, the link stays.
  const fs::path managed = sandbox.root() / "managed.conf";
  fs::rename(file, managed);
  fs::create_symlink(managed, file);
  ASSERT_FALSE(resolver.apply(tunnelServers));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read(managed), ours);
  ASSERT_FALSE(resolver.restore());
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read(managed), person);
}

TEST_F(ResolverConfigTest, NoChangeWithoutAPlaceForTheBackup) {
  ResolverConfig resolver(file, sandbox.root() / "missing" / "kivo.resolv");
  EXPECT_TRUE(resolver.apply({"10.64.0.1"}));
  EXPECT_EQ(read(file), person);
}

// Runs `body` in a child with a mount namespace of its own; its text is a failure.
std::string inMountNamespace(const std::function<std::string()>& body) {
  int pipes[2];
  if (pipe(pipes) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipes[0]);
    std::string failure = "no mount namespace";
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      failure = body();
    }
    (void)!::write(pipes[1], failure.data(), failure.size());
    _exit(0);
  }
  close(pipes[1]);
  std::string failure;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, n);
  close(pipes[0]);
  waitpid(child, nullptr, 0);
  return failure;
}

// Where the file cannot be renamed over, it is written in place: a bind-mounted file, and a
// service's read-only folder around the one writable file.
TEST_F(ResolverConfigTest, WhereNoRenameCanWorkTheFileIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for mounts";
  const auto inPlace = [this](bool readOnlyFolder) {
    return inMountNamespace([&, this]() -> std::string {
      const auto folder = folderPath.string();
      if (readOnlyFolder &&
          (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) ||
           mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr))) {
        return "the folder was not made read-only";
      }
      if (mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          mount(nullptr, file.c_str(), nullptr, MS_BIND | MS_REMOUNT, nullptr) != 0) {
        return "the file was not bind-mounted writable";
      }
      ResolverConfig resolver(file, backup);
      const auto inode = info(file).st_ino;
      if (auto error = resolver.apply(tunnelServers)) return "apply: " + error->message;
      if (read(file) != ours || info(file).st_ino != inode) return "not ours in place";
      if (auto error = resolver.restore()) return "restore: " + error->message;
      if (read(file) != person || info(file).st_ino != inode) return "not the person's in place";
      return "";
    });
  };
  // The backup lies beside the file here, so a read-only folder has it elsewhere.
  EXPECT_EQ(inPlace(false), "");
  backup = sandbox.root() / "kivo.resolv";
  EXPECT_EQ(inPlace(true), "");
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(read(file), person);
}

}  // namespace
}  // namespace kivo::tunnel
