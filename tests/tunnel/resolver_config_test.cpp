/*
 * Checks how ResolverConfig replaces the name servers in a resolver file and later puts the
 * earlier content back from a backup. Most tests build a new object for each step, so what one
 * step knows of another has to come from the two files on disk, as after a restart of the process.
 */
#include "tunnel_lib/resolver_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "daemon_support/sandbox.h"
#include "platform/file_io.h"

namespace kivo::tunnel {
namespace {

namespace fs = std::filesystem;

class ResolverConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::writePrivateFile(file, original));
    // Sets the mode explicitly, so the restore can be checked against 0644 whatever mode the
    // helper gave the file.
    chmod(file.c_str(), 0644);
  }

  std::string content() { return platform::readFile(file).value(); }
  // The inode number tells a write in place from a rename over the path, which would bring in
  // another inode.
  ino_t inode() {
    struct stat info {};
    stat(file.c_str(), &info);
    return info.st_ino;
  }

  test::Sandbox sandbox;
  fs::path file = sandbox.root() / "resolv.conf";
  fs::path backup = sandbox.root() / "kivo.resolv";
  const std::string original = "# the system's\nnameserver 192.168.1.1\nsearch lan\n";
};

TEST_F(ResolverConfigTest, NameServersWhileUpAndTheOriginalBackInPlace) {
  const ino_t before = inode();
  ResolverConfig resolver(file, backup);
  ASSERT_FALSE(resolver.apply({"10.64.0.1", "fd6b::1"}));
  EXPECT_NE(content().find("nameserver 10.64.0.1\nnameserver fd6b::1\n"), std::string::npos);
  EXPECT_EQ(content().find("192.168.1.1"), std::string::npos);
  EXPECT_EQ(platform::readFile(backup).value(), original);

  ASSERT_FALSE(resolver.restore());
  EXPECT_EQ(content(), original);
  // Written in place: a bind-mounted file cannot be renamed over.
  EXPECT_EQ(inode(), before);
  struct stat info {};
  stat(file.c_str(), &info);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(fs::exists(backup));
}

TEST_F(ResolverConfigTest, AfterACrashTheNextStartPutsTheOriginalBack) {
  ASSERT_FALSE(ResolverConfig(file, backup).apply({"10.64.0.1"}));
  // The process that applied it is gone; a new one finds the backup.
  ASSERT_FALSE(ResolverConfig(file, backup).restore());
  EXPECT_EQ(content(), original);
  EXPECT_FALSE(fs::exists(backup));
  // Nothing to restore is no error and changes nothing.
  EXPECT_FALSE(ResolverConfig(file, backup).restore());
  EXPECT_EQ(content(), original);
}

TEST_F(ResolverConfigTest, AFileRewrittenBySomeoneElseIsKept) {
  ASSERT_FALSE(ResolverConfig(file, backup).apply({"10.64.0.1"}));
  // The content is no longer what apply() wrote, so restore() leaves it alone and only drops the
  // backup.
  ASSERT_FALSE(platform::writePrivateFile(file, "nameserver 192.168.9.9\n"));
  ASSERT_FALSE(ResolverConfig(file, backup).restore());
  EXPECT_EQ(content(), "nameserver 192.168.9.9\n");
  EXPECT_FALSE(fs::exists(backup));
}

TEST_F(ResolverConfigTest, OurOwnFileIsNeverTakenForTheOriginal) {
  // A second apply over our own file (a tunnel replaced, a crash before the restore).
  ASSERT_FALSE(ResolverConfig(file, backup).apply({"10.64.0.1"}));
  // This apply finds the file written by the first one. Copying that into the backup would lose
  // the original for good.
  ASSERT_FALSE(ResolverConfig(file, backup).apply({"10.64.0.2"}));
  EXPECT_EQ(platform::readFile(backup).value(), original);
  // The objects that applied are already destroyed: only restore() takes the file back, not the
  // end of an object.
  EXPECT_TRUE(ResolverConfig(file, backup).ours());
  ASSERT_FALSE(ResolverConfig(file, backup).restore());
  EXPECT_EQ(content(), original);
  EXPECT_FALSE(ResolverConfig(file, backup).ours());

  // Another program's rewrite while on becomes the file to put back.
  ASSERT_FALSE(ResolverConfig(file, backup).apply({"10.64.0.1"}));
  ASSERT_FALSE(platform::writePrivateFile(file, "nameserver 192.168.9.9\n"));
  ASSERT_FALSE(ResolverConfig(file, backup).apply({"10.64.0.1"}));
  ASSERT_FALSE(ResolverConfig(file, backup).restore());
  EXPECT_EQ(content(), "nameserver 192.168.9.9\n");
}

TEST_F(ResolverConfigTest, NoChangeWithoutAPlaceForTheBackup) {
  // The directory "missing" is not created, so no backup can be written. apply() must then fail
  // with the file untouched, since nothing could bring the original back.
  ResolverConfig resolver(file, sandbox.root() / "missing" / "kivo.resolv");
  EXPECT_TRUE(resolver.apply({"10.64.0.1"}));
  EXPECT_EQ(content(), original);
}

}  // namespace
}  // namespace kivo::tunnel
