#pragma once

#include <QTemporaryDir>
#include <memory>

#include "screen_fixture.h"
#include "screens/pro_sheet.h"
#include "support/engine/engine_world.h"
#include "support/fake_program.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

namespace kivo::test {

// The client's window over the real engine, the local service over TLS and the stand-in
// daemon (installed); the browser is a script that notes the page it was asked to open.
class ServiceScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Motions::setSlowdown(0);
    ASSERT_TRUE(world.service().started());
    writeScript(bin.path(), QStringLiteral("xdg-open"),
                QStringLiteral(R"(echo "$1" >> "$(dirname "$0")/opened")"));
    world.installDaemon();
  }
  void TearDown() override {
    window.reset();
    runFor(std::chrono::milliseconds(20));
    ProSheet::setPollInterval(ProSheet::pollMs);
    UiTest::TearDown();
  }

  // The page the browser was asked to open, or nothing yet.
  QString opened() const {
    return QString::fromUtf8(readFile(bin.filePath(QStringLiteral("opened")))).trimmed();
  }

  EngineWorld world;
  QTemporaryDir bin;
  ScopedEnv path{"PATH", bin.path() + QStringLiteral(":") + qEnvironmentVariable("PATH")};
  std::unique_ptr<ScreenWindow> window;
};

}  // namespace kivo::test
