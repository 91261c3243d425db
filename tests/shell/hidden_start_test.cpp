#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include "globe/globe_assets.h"
#include "host_window.h"
#include "main/app_module.h"
#include "screens/kivo_app.h"
#include "shell/x_desktop.h"
#include "support/event_loop.h"
#include "support/first_show_watch.h"
#include "support/free_port.h"
#include "support/scoped_env.h"
#include "theme/asset_folder.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The libraries of this process that decode pictures or draw with OpenGL: Qt's image plugins,
// its GLX integration and the OpenGL driver.
QStringList picturesAndOpenGlLoaded() {
  QFile maps(u"/proc/self/maps"_s);
  if (!maps.open(QIODevice::ReadOnly)) return {u"(no /proc/self/maps)"_s};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
    if (line.indexOf('/') < 0 || found.contains(path)) continue;
    if (path.contains(u"/imageformats/"_s) || path.contains(u"/xcbglintegrations/"_s) ||
        path.contains(u"_dri.so"_s) || path.contains(u"libGLX_mesa"_s) ||
        path.contains(u"libEGL_mesa"_s) || path.contains(u"libgallium"_s))
      found << path;
  }
  return found;
}

// A start in the tray on a desktop with a tray, as the module runs in the program: the icon
// shows, and nothing of the window is made until it first shows: no content, none of our
// fonts, no picture decoded, no OpenGL. A later start shows the window, whole from its first
// frame.
TEST(HiddenStart, MakesNothingOfTheWindowUntilItFirstShows) {
  test::TrayHost tray;
  ASSERT_TRUE(tray.ready());
  AssetFolder::setRoot(QStringLiteral(KIVO_DIST_DIR "/data"));
  const quint16 port = test::freePort();
  test::ScopedEnv portEnv("KIVO_INSTANCE_PORT", QString::number(port));
  QTemporaryDir exeDir;  // no daemon beside it: the design preview
  HostWindow window;
  test::FirstShowWatch watch(window);

  AppModule module(window, exeDir.path());
  ASSERT_EQ(module.main({u"--hidden"_s}), std::nullopt);
  ASSERT_TRUE(test::runUntil([&] { return module.started(); }));
  ASSERT_TRUE(tray.waitForIcon());
  test::runFor(300ms);

  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.findChild<KivoApp*>(), nullptr);
  EXPECT_FALSE(QFontDatabase::families().contains(u"SpaceGrotesk"_s));
  EXPECT_TRUE(GlobeAssets::shared().day.isNull());
  EXPECT_FALSE(GlobeAssets::shared().programTried());
  const QStringList loaded = picturesAndOpenGlLoaded();
  EXPECT_TRUE(loaded.isEmpty()) << loaded.join(u", "_s).toStdString();

  QProcess later;
  later.start(QStringLiteral(KIVO_DIST_DIR "/kivo"), {});
  ASSERT_TRUE(later.waitForStarted(5000));
  ASSERT_TRUE(test::runUntil([&] { return later.state() == QProcess::NotRunning; }, 15s));
  EXPECT_EQ(later.exitCode(), 0);
  ASSERT_TRUE(test::runUntil([&] { return window.isVisible(); }));
  EXPECT_TRUE(watch.contentThen);
  EXPECT_TRUE(QFontDatabase::families().contains(u"SpaceGrotesk"_s));
  // Shown, the globe fetches the earth and makes its OpenGL after its first frame.
  EXPECT_TRUE(test::runUntil([&] { return GlobeAssets::shared().programTried(); }, 20s));
}

}  // namespace
}  // namespace kivo
