// Which files root may run: owner and modes of the file, of every folder above it and of
// every link on the way, in real folders under a root-owned temporary one.
#include "platform/install_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "daemon_support/sandbox.h"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

// Missing folders above are created too, but owner and mode are set on the last one alone, so a
// row lists first any parent that needs its own. Setting the mode afterwards keeps the umask from
// narrowing it, as 022 would make 0755 of 0777.
void makeFolder(const fs::path& folder, unsigned mode, uid_t owner = 0) {
  fs::create_directories(folder);
  ASSERT_EQ(chown(folder.c_str(), owner, 0), 0);
  // After the owner, which a change of owner would clear the sticky bit of.
  fs::permissions(folder, fs::perms(mode));
}

// A failed ASSERT leaves only this helper, not the test that called it.
void makeFile(const fs::path& file, unsigned mode, uid_t owner = 0) {
  std::ofstream(file) << "program";
  ASSERT_EQ(chown(file.c_str(), owner, 0), 0);
  fs::permissions(file, fs::perms(mode));
}

// Each row lays out a tree, checks one path in it and expects either no error or one that starts
// with the path at fault, which is often not the path checked.
TEST(InstallFolderTest, OnlyWhatRootAloneCanChangePasses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  constexpr uid_t nobody = 65534;
  const struct {
    const char* what;
    std::function<void(const fs::path&)> layOut;
    const char* checked;
    // Empty when it passes; else the path named and who could change it.
    const char* named;
    const char* writer;
  } cases[] = {
      {"root's folder and file",
       [](auto& at) {
         makeFolder(at / "lib", 0755);
         makeFile(at / "lib/kivod", 0755);
       },
       "lib/kivod", "", ""},
      {"owner not root",
       [](auto& at) {
         makeFolder(at / "lib", 0755);
         makeFile(at / "lib/kivod", 0755, nobody);
       },
       "lib/kivod", "lib/kivod", "its owner nobody (65534)"},
      {"group-writable file",
       [](auto& at) {
         // Group write counts even for root's own group: bit 020 is enough.
         makeFolder(at / "lib", 0755);
         makeFile(at / "lib/kivod", 0775);
       },
       "lib/kivod", "lib/kivod", "the members of its group root (0)"},
      {"other-writable folder above",
       [](auto& at) {
         // The file and its own folder are in order, but anyone who can write to shared can rename
         // lib and put another in its place.
         makeFolder(at / "shared", 0777);
         makeFolder(at / "shared/lib", 0755);
         makeFile(at / "shared/lib/kivod", 0755);
       },
       "shared/lib/kivod", "shared", "every account"},
      {"folder above owned by another",
       [](auto& at) {
         makeFolder(at / "home", 0755, nobody);
         makeFolder(at / "home/lib", 0755);
         makeFile(at / "home/lib/kivod", 0755);
       },
       "home/lib", "home", "its owner nobody"},
      {"sticky shared folder above, as /tmp",
       [](auto& at) {
         // In a sticky folder only an entry's owner, the folder's owner or root may rename or
         // remove it, so root's lib cannot be swapped. New entries can still be added, which is
         // why the next row expects the same folder to fail when it is checked itself.
         makeFolder(at / "tmp", 01777);
         makeFolder(at / "tmp/lib", 0755);
         makeFile(at / "tmp/lib/kivod", 0755);
       },
       "tmp/lib/kivod", "", ""},
      {"sticky shared folder as the folder itself", [](auto& at) { makeFolder(at / "tmp", 01777); },
       "tmp", "tmp", "every account"},
      {"link to a file another owns",
       [](auto& at) {
         // The link resolves from its own folder, as lib/../home/libtunnel.so, and the message
         // names the file it ends at.
         makeFolder(at / "lib", 0755);
         makeFolder(at / "home", 0755);
         makeFile(at / "home/libtunnel.so", 0755, nobody);
         fs::create_symlink("../home/libtunnel.so", at / "lib/libtunnel.so");
       },
       "lib/libtunnel.so", "home/libtunnel.so", "its owner nobody"},
      {"root's link in a folder others can change",
       [](auto& at) {
         makeFolder(at / "lib", 0755);
         makeFile(at / "lib/libtunnel.so", 0755);
         makeFolder(at / "shared", 0777);
         fs::create_symlink(at / "lib/libtunnel.so", at / "shared/libtunnel.so");
       },
       "shared/libtunnel.so", "shared", "every account"},
      {"another's link in a sticky shared folder",
       [](auto& at) {
         makeFolder(at / "lib", 0755);
         makeFile(at / "lib/kivod", 0755);
         makeFolder(at / "tmp", 01777);
         fs::create_symlink(at / "lib/kivod", at / "tmp/kivod");
         // lchown changes the link itself; chown would follow it and give the program away
         // instead.
         ASSERT_EQ(lchown((at / "tmp/kivod").c_str(), nobody, 0), 0);
       },
       "tmp/kivod", "tmp/kivod", "its owner nobody"},
      {"links through root's folders only",
       [](auto& at) {
         // real/kivod leads to alias/lib/./kivod and alias to real, so the walk ends at
         // real/lib/kivod after a file link, a folder link, a ".." and a "." on the way.
         makeFolder(at / "real/lib", 0755);
         makeFile(at / "real/lib/kivod", 0755);
         fs::create_directory_symlink("real", at / "alias");
         fs::create_symlink("../alias/lib/./kivod", at / "real/kivod");
       },
       "real/kivod", "", ""},
  };
  for (const auto& c : cases) {
    test::Sandbox sandbox;
    const auto at = sandbox.root();
    c.layOut(at);
    const auto result = checkOnlyAdministratorsWrite(at / c.checked);
    if (!*c.named) {
      EXPECT_FALSE(result) << c.what << ": " << result->message;
      continue;
    }
    ASSERT_TRUE(result) << c.what;
    // A prefix is enough: "its owner nobody" also matches a message that goes on with the number
    // in brackets.
    EXPECT_TRUE(
        result->message.starts_with((at / c.named).string() + " can be changed by " + c.writer))
        << c.what << ": " << result->message;
  }
}

TEST(InstallFolderTest, WhatIsMissingOrLoopsIsAnError) {
  test::Sandbox sandbox;
  // Even the folder is missing. This must be an error, since no error would mean that only root
  // can change the file.
  const auto missing = checkOnlyAdministratorsWrite(sandbox.root() / "gone/kivod");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->message.find("No such file"), std::string::npos) << missing->message;
  fs::create_symlink("b", sandbox.root() / "a");
  fs::create_symlink("a", sandbox.root() / "b");
  // a leads to b and b back to a, so following the links never reaches a file.
  const auto loop = checkOnlyAdministratorsWrite(sandbox.root() / "a");
  ASSERT_TRUE(loop);
  EXPECT_NE(loop->message.find("too many links"), std::string::npos) << loop->message;
}

}  // namespace
}  // namespace kivo::platform
