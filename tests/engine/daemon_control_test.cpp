/*
 * Runs small shell scripts in the daemon's place and compares the JSON object that
 * runDaemonControl gives back for each. The run() helper writes the script, starts the call and
 * blocks until its coroutine ends, so a test reads as plain input and result.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "engine/daemon_control.h"
#include "support/event_loop.h"
#include "support/fake_program.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The one reply expected for every kind of failure tested here.
const QJsonObject ctlError{{"error", "ctl"}};

class DaemonControl : public ::testing::Test {
 protected:
  QJsonObject run(const QString& body, std::optional<QByteArray> input = {},
                  std::chrono::milliseconds timeout = 10s) {
    const QString daemon = test::writeScript(dir.path(), QStringLiteral("kivod"), body);
    return QCoro::waitFor(runDaemonControl(daemon, QStringLiteral("status"), input, timeout));
  }
  // A new folder for each test, removed with the fixture, so a script must be done with it by
  // then.
  QTemporaryDir dir;
};

TEST_F(DaemonControl, TheLastLineIsTheReplyWhateverTheExitCode) {
  EXPECT_EQ(run(R"(echo 'starting'; echo '{"tunnel":"on"}'; echo; exit 3)"),
            (QJsonObject{{"tunnel", "on"}}));
  // Arguments: "ctl" and the command.
  EXPECT_EQ(run(R"(printf '{"args":"%s %s"}\n' "$1" "$2")"),
            (QJsonObject{{"args", "ctl status"}}));
}

TEST_F(DaemonControl, InputIsWrittenAndClosed) {
  // `cat` returns only at end of input, so a channel left open would hold the script until the
  // time limit.
  EXPECT_EQ(run(R"(input=$(cat); printf '{"got":%s}\n' "$input")", QByteArray(R"({"a":1})")),
            (QJsonObject{{"got", QJsonObject{{"a", 1}}}}));
  // Without input the program still sees end of input at once.
  EXPECT_EQ(run(R"(cat >/dev/null; echo '{"ok":true}')"), (QJsonObject{{"ok", true}}));
}

TEST_F(DaemonControl, AnythingButAJsonObjectOnTheLastLineIsAFailure) {
  // An object on an earlier line doesn't count, nor does valid JSON that is an array; `\377` is
  // the byte 0xFF, which UTF-8 never contains.
  const std::vector<QString> bodies{
      R"(echo '{"ok":true}'; echo 'done')",
      R"(echo '["ok"]')",
      R"(printf '{"ok":"\377"}\n')",  // not UTF-8
      R"(exit 0)",
  };
  for (const QString& body : bodies) {
    SCOPED_TRACE(body.toStdString());
    EXPECT_EQ(run(body), ctlError);
  }
}

TEST_F(DaemonControl, AProgramThatCannotRunIsAFailure) {
  EXPECT_EQ(QCoro::waitFor(runDaemonControl(dir.path() + QStringLiteral("/missing"),
                                            QStringLiteral("status"), std::nullopt, 5s)),
            ctlError);
}

TEST_F(DaemonControl, AClientThatOverrunsIsAFailureAndIsLeftRunning) {
  const QString marker = dir.path() + QStringLiteral("/finished");
  QElapsedTimer clock;
  clock.start();
  // The script needs at least 1 s against a limit of 200 ms: returning before 900 ms shows the
  // call didn't wait for it, and the marker appearing later shows it wasn't killed.
  EXPECT_EQ(run(QStringLiteral("sleep 1; touch '%1'; echo '{\"ok\":true}'").arg(marker),
                std::nullopt, 200ms),
            ctlError);
  EXPECT_LT(clock.elapsed(), 900);
  EXPECT_TRUE(test::runUntil([&] { return QFile::exists(marker); }, 10s));
}

}  // namespace
}  // namespace kivo
