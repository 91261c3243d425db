/*
 * Pins down how the account number and the settings are read from and written to two JSON files,
 * and what becomes of an account file that yields no number. Some tests put raw bytes on disk and
 * read them through the class; others save through it and compare the bytes. The two files are
 * judged differently: a number is taken whole or not at all, while settings fall back member by
 * member. Before a save or a delete touches an account file without a sound number, that file is
 * renamed, and the tests follow those names.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/locations.h"
#include "engine/state_files.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

namespace kivo {
namespace {

// The folder is named but not made, which lets a test see the class create it.
class StateFilesTest : public ::testing::Test {
 protected:
  // Must stay above the StateFiles member, whose initializer calls dir() and so needs this
  // folder's path.
  QTemporaryDir root;
  QString dir() const { return root.path() + QStringLiteral("/Kivo"); }
  StateFiles files{dir()};
};

TEST_F(StateFilesTest, NumberIsTakenOnlyWhenItIsFifteenAsciiDigitsAsText) {
  struct Case {
    const char* what;
    QByteArray content;
    std::optional<QString> number;
  };
  // The text form matters because leading zeros count: 000000000000001 as a JSON number would be
  // 1. In "other digits" three two-byte characters and twelve ASCII digits make fifteen
  // characters, so a check of the length alone would let them in; the literal is split there so
  // that the hex escape does not swallow the 456 after it. The trailing line break makes sixteen
  // characters, which a pattern ending in $ would still accept.
  const std::vector<Case> cases{
      {"fifteen digits", R"({"number":"123456789012345"})", QStringLiteral("123456789012345")},
      {"other members too", R"({"x":1,"number":"000000000000001"})",
       QStringLiteral("000000000000001")},
      {"spaces", R"({"number":"123 456 789 012 345"})", std::nullopt},
      {"fourteen digits", R"({"number":"12345678901234"})", std::nullopt},
      {"sixteen digits", R"({"number":"1234567890123456"})", std::nullopt},
      {"a JSON number", R"({"number":123456789012345})", std::nullopt},
      {"other digits",
       "{\"number\":\"\xd9\xa1\xd9\xa2\xd9\xa3"
       "456789012345\"}",
       std::nullopt},
      {"trailing line break", R"({"number":"123456789012345\n"})", std::nullopt},
      {"truncated JSON", R"({"number":"123456789012345")", std::nullopt},
      {"an array", R"(["123456789012345"])", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same object reads a new file each round, so the answer has to come from the disk and not
    // from an earlier read.
    ASSERT_TRUE(test::writeFile(dir() + QStringLiteral("/account.json"), c.content));
    EXPECT_EQ(files.readNumber(), c.number);
  }
  // A missing file gives the same answer as an unsound one; readNumber() does not tell them apart.
  QFile::remove(dir() + QStringLiteral("/account.json"));
  EXPECT_EQ(files.readNumber(), std::nullopt);
}

TEST_F(StateFilesTest, SettingsAreReadAsFarAsTheyAreSound) {
  struct Case {
    const char* what;
    QByteArray content;
    bool startup;
    bool connectOnOpen;
    QString place;
  };
  // What the place falls back to whenever the stored id is missing, unknown or of another type.
  const QString free = freePlace().id();
  // One bad member costs only itself: auto given as a text reads as off, while startup and place
  // still count. Truncated JSON costs everything, even the members that stood complete before the
  // cut, because the document does not parse at all.
  const std::vector<Case> cases{
      {"all set", R"({"startup":true,"auto":true,"place":"DE-Berlin"})", true, true,
       QStringLiteral("DE-Berlin")},
      {"auto as a text", R"({"startup":false,"auto":"true","place":"DE-Berlin"})", false, false,
       QStringLiteral("DE-Berlin")},
      {"unknown place", R"({"startup":true,"auto":true,"place":"XX-Atlantis"})", true, true, free},
      {"place of another type keeps what came before", R"({"startup":true,"auto":true,"place":7})",
       true, true, free},
      {"place missing", R"({"auto":true})", false, true, free},
      {"truncated JSON", R"({"startup":true,"auto":true,"place":"DE-Ber)", false, false, free},
      {"not an object", R"([true,true,"DE-Berlin"])", false, false, free},
      {"ids match exactly", R"({"place":"de-berlin"})", false, false, free},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::writeFile(dir() + QStringLiteral("/settings.json"), c.content));
    const Choices settings = files.readSettings();
    EXPECT_EQ(settings.startup, c.startup);
    EXPECT_EQ(settings.connectOnOpen, c.connectOnOpen);
    EXPECT_EQ(settings.place.id(), c.place);
  }
}

TEST_F(StateFilesTest, WritesCompactJsonInOrderIntoAFolderItMakes) {
  // Makes sure that the save below is what creates the folder.
  ASSERT_FALSE(QDir(dir()).exists());
  // The values go in as startup, connect on open, place. The result of findPlace() is dereferenced
  // unchecked, so the id has to be in the list of places.
  files.saveSettings({false, true, *findPlace(QStringLiteral("DE-Berlin"))});
  EXPECT_EQ(test::readFile(dir() + QStringLiteral("/settings.json")),
            R"({"startup":false,"auto":true,"place":"DE-Berlin"})");

  files.saveNumber(QStringLiteral("123456789012345"));
  const QString account = dir() + QStringLiteral("/account.json");
  // After the bytes come the permissions: 0x0077 covers Qt's group and other bits, so an account
  // file open to anyone but its owner fails.
  EXPECT_EQ(test::readFile(account), R"({"number":"123456789012345"})");
  // The number is the account's only key.
  EXPECT_EQ(QFile::permissions(account) & 0x0077, QFileDevice::Permissions());

  const Choices back = files.readSettings();
  EXPECT_FALSE(back.startup);
  EXPECT_TRUE(back.connectOnOpen);
  EXPECT_EQ(files.readNumber(), QStringLiteral("123456789012345"));

  // account.json exists exactly while a number is held.
  files.saveNumber(std::nullopt);
  EXPECT_FALSE(QFile::exists(account));
  // Deleting again with no file there is no error and changes nothing.
  files.saveNumber(std::nullopt);
  EXPECT_FALSE(QFile::exists(account));
}

TEST_F(StateFilesTest, ReplacingAFileLeavesNoTemporaryFilesBehind) {
  // Fourteen digits and the counter make a sound number each time, ending in 0, 1 and 2. The file
  // being replaced is therefore sound as well and is not set aside, so one file remains, holding
  // the last number.
  for (int i = 0; i < 3; ++i) files.saveNumber(QStringLiteral("12345678901234%1").arg(i));
  EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{QStringLiteral("account.json")});
  EXPECT_EQ(files.readNumber(), QStringLiteral("123456789012342"));
}

// The account file may be the only copy of a paid account's number: whatever it holds, it is
// moved aside under a name no file has, and never written over or deleted.
TEST_F(StateFilesTest, AnAccountFileThatGivesNoNumberIsSetAsideNeverReplaced) {
  const QString account = dir() + QStringLiteral("/account.json");
  const auto aside = [&](const char* name) { return test::readFile(dir() + "/" + name); };
  EXPECT_EQ(files.setAsideUnreadableNumber(), std::nullopt);  // no file at all
  EXPECT_EQ(files.setAsideBefore(), std::nullopt);

  ASSERT_TRUE(test::writeFile(account, R"({"number":"12345678901234)"));
  // The answer is the bare file name, without its folder.
  EXPECT_EQ(files.setAsideUnreadableNumber(), QStringLiteral("account-unreadable.json"));
  EXPECT_FALSE(QFile::exists(account));
  EXPECT_EQ(aside("account-unreadable.json"), R"({"number":"12345678901234)");

  // A second one, found by a save, takes the next name; a third, found by a delete, the next.
  ASSERT_TRUE(test::writeFile(account, R"({"number":123456789012345})"));
  // The right digits, but as a JSON number, so the file gives no number: the save first moves it
  // to the second name, then writes its own.
  files.saveNumber(QStringLiteral("123456789012345"));
  EXPECT_EQ(files.readNumber(), QStringLiteral("123456789012345"));
  ASSERT_TRUE(test::writeFile(account, "not JSON at all"));
  // A delete spares such a file too: it leaves account.json by being renamed, not removed.
  files.saveNumber(std::nullopt);
  EXPECT_FALSE(QFile::exists(account));
  // The first file is read again to show that the later ones did not land on it.
  EXPECT_EQ(aside("account-unreadable.json"), R"({"number":"12345678901234)");
  EXPECT_EQ(aside("account-unreadable-2.json"), R"({"number":123456789012345})");
  EXPECT_EQ(aside("account-unreadable-3.json"), "not JSON at all");

  // A sound file stays where it is.
  files.saveNumber(QStringLiteral("000000000000001"));
  EXPECT_EQ(files.setAsideUnreadableNumber(), std::nullopt);
  EXPECT_EQ(files.readNumber(), QStringLiteral("000000000000001"));
  // Still three: asking about a sound file adds none.
  EXPECT_EQ(QDir(dir()).entryList({QStringLiteral("account-unreadable*")}).size(), 3);
}

TEST_F(StateFilesTest, TheNewestFileSetAsideIsNamed) {
  const QDateTime now = QDateTime::currentDateTime();
  // The ages are in seconds. The newest is neither the first nor the last by number, nor the last
  // one written, so only the modification time can pick it.
  for (const auto& [name, age] :
       {std::pair{"account-unreadable.json", 30}, std::pair{"account-unreadable-2.json", 10},
        std::pair{"account-unreadable-3.json", 20}}) {
    const QString path = dir() + "/" + name;
    ASSERT_TRUE(test::writeFile(path, "{"));
    QFile file(path);
    // Qt sets a file's time only while the file is open. It is done after the content is written,
    // since writing would set the time to now.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(files.setAsideBefore(), QStringLiteral("account-unreadable-2.json"));
}

TEST(StateFolder, IsKivoInAppDataOrElseInTheUserConfigFolder) {
  QTemporaryDir appData, config;
  {
    // The inner scope ends this setting before the variable is dealt with anew below.
    test::ScopedEnv env("APPDATA", appData.path());
    EXPECT_EQ(StateFiles::defaultDir(), appData.path() + QStringLiteral("/Kivo"));
  }
  // Taken away explicitly, so the fallback is also reached on a machine where APPDATA is set.
  test::ScopedEnv noAppData("APPDATA", std::nullopt);
  test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
  EXPECT_EQ(StateFiles::defaultDir(), config.path() + QStringLiteral("/Kivo"));
}

}  // namespace
}  // namespace kivo
