/*
 * Checks which addresses openUrl passes to the system's opener, with a shell script standing in
 * for it through PATH. A test opens an address, waits for the coroutine to end, then reads the
 * script's log; an empty log means nothing was started. PATH belongs to the whole process, so the
 * fixture saves it and puts it back.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "kit/open_url.h"
#include "support/event_loop.h"

namespace kivo::test {
namespace {

// A fake browser opener first on PATH that records each start, one argument per line.
class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    log = folder.filePath("started");
    QFile script(folder.filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                       "echo --- >> '%1'\n")
            .arg(log)
            .toUtf8());
    // Linux refuses to execute a file that is still open for writing, so the script is closed
    // before any test runs it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    path = qgetenv("PATH");
    qputenv("PATH", folder.path().toUtf8() + ":" + path);
  }
  void TearDown() override { qputenv("PATH", path); }

  // Opens `url` and waits until the call completes.
  void open(const QString& url) {
    bool done = false;
    // The lambda takes its values as parameters, which live in the coroutine's frame; captures
    // would die with the temporary lambda while the coroutine is suspended.
    [](QString url, bool& done) -> QCoro::Task<> {
      co_await openUrl(url);
      done = true;
    }(url, done);
    ASSERT_TRUE(runUntil([&] { return done; }));
  }

  QString started() const {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir folder;
  QString log;
  QByteArray path;
};

TEST_F(OpenUrlTest, OpensSecureAddressesDirectlyWithTheAddressAsOneArgument) {
  // A shell would act on the & and the $(id); the log must show them untouched, on one line.
  open("https://kivo.example/help?a=1&b=$(id)");
  EXPECT_EQ(started(), "https://kivo.example/help?a=1&b=$(id)\n---\n");
}

TEST_F(OpenUrlTest, RefusesEveryOtherScheme) {
  for (const char* url :
       {"http://kivo.example/help", "HTTPS://kivo.example", " https://kivo.example",
        "file:///etc/passwd", "javascript:alert(1)", "ftp://kivo.example", ""})
    open(url);
  EXPECT_EQ(started(), "");
}

TEST_F(OpenUrlTest, AMissingOpenerIsIgnored) {
  // Replaces PATH whole with a folder that does not exist, so neither the script nor a real opener
  // is found.
  qputenv("PATH", folder.filePath("nothing").toUtf8());
  open("https://kivo.example/privacy");
  EXPECT_EQ(started(), "");
}

TEST(BrowserCommandTest, RunsTheSystemOpenerWithTheAddress) {
  const ProgramCall command = browserCommand("https://kivo.example/contact");
  EXPECT_EQ(command.program, "xdg-open");
  EXPECT_EQ(command.arguments, QStringList{"https://kivo.example/contact"});
}

}  // namespace
}  // namespace kivo::test
