#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>

#include "shell/x_desktop.h"
#include "support/dev_service.h"
#include "support/engine/daemon_folders.h"
#include "support/event_loop.h"
#include "support/free_port.h"
#include "support/test_files.h"
#include "theme/kv.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString distKivo = QStringLiteral(KIVO_DIST_DIR "/kivo");

// The client program as a person starts it on the test's desktop, on a port of its own.
class Client {
 public:
  explicit Client(QString program = distKivo) : _program(std::move(program)) {
    _env.insert(u"KIVO_INSTANCE_PORT"_s, QString::number(_port));
    _env.insert(u"APPDATA"_s, _appData.path());
    _env.insert(u"XDG_CONFIG_HOME"_s, _appData.path());
    _env.insert(u"XDG_RUNTIME_DIR"_s, _runtime.path());
    _env.remove(u"QT_QPA_PLATFORM"_s);
  }
  ~Client() {
    for (QProcess* process : {&_process, &_later}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->kill();
      process->waitForFinished(5000);
    }
  }

  QProcessEnvironment& env() { return _env; }

  void start(const QStringList& arguments = {}) { run(_process, arguments); }
  // A second start of the program, which hands over to the first one and ends.
  int startAgain() {
    run(_later, {});
    test::runUntil([&] { return _later.state() == QProcess::NotRunning; }, 15s);
    return _later.exitCode();
  }
  // Waits for the program to end; its exit code, or -1 when it runs on.
  int waitForEnd(std::chrono::milliseconds limit = 15s) {
    if (!test::runUntil([&] { return _process.state() == QProcess::NotRunning; }, limit)) return -1;
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
  }
  QString errors() { return QString::fromUtf8(_process.readAllStandardError()); }

  // Its main window once the X server has it (of its windows of its class, the large one,
  // not the tray icon's or a menu's); 0 before.
  quint64 window() const {
    return _windowWhere([](QRect frame) { return frame.width() >= 300; });
  }
  // Whether its tray menu is open: a window between the icon's size and the main window's.
  bool menuShown() const {
    return _windowWhere([](QRect frame) { return frame.width() > 60 && frame.width() < 300; }) != 0;
  }
  bool shown() const {
    const quint64 id = window();
    return id &&
           test::xTool(u"xwininfo"_s, {u"-id"_s, QString::number(id)}).contains(u"IsViewable"_s);
  }

 private:
  quint64 _windowWhere(const std::function<bool(QRect)>& fits) const {
    const QString found = test::xTool(
        u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                       QString::number(_process.processId()), u"--classname"_s, u"^kivo$"_s});
    for (const QString& line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      if (fits(test::xWindowGeometry(line.toULongLong()))) return line.toULongLong();
    }
    return 0;
  }

  void run(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(_env);
    process.start(_program, arguments);
    ASSERT_TRUE(process.waitForStarted(5000));
  }

  QString _program;
  quint16 _port = test::freePort();
  QTemporaryDir _appData;
  QTemporaryDir _runtime;
  QProcessEnvironment _env = QProcessEnvironment::systemEnvironment();
  QProcess _process;
  QProcess _later;
};

// Opens the tray icon's menu with a right click, clicking again as a person would when a click
// is lost: one that lands while the tray host draws the icon anew shows nothing.
bool openMenu(test::TrayHost& tray, const Client& client) {
  for (int click = 0; click < 3; ++click) {
    test::clickAt(tray.iconArea().center(), 3);
    if (test::runUntil([&] { return client.menuShown(); }, 2s)) return true;
  }
  return false;
}

// A copy of the program in a folder of its own, with the built data folder beside it or not.
// Without a daemon the design preview runs; with one, it is the real daemon beside the tunnel
// library's test double, so connecting never touches this machine's network.
class ProgramCopy {
 public:
  explicit ProgramCopy(bool withData, bool withDaemon = false) {
    QFile::copy(distKivo, program());
    if (withData) QFile::link(QStringLiteral(KIVO_DIST_DIR "/data"), _dir.filePath(u"data"_s));
    if (!withDaemon) return;
    for (const QString& name : {u"kivod"_s, u"kivo-tunnel"_s, u"libtunnel.so"_s})
      QFile::link(QStringLiteral(KIVO_DOUBLE_DIR "/") + name, _dir.filePath(name));
  }
  QString program() const { return _dir.filePath(u"kivo"_s); }
  QString folder() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
};

TEST(HostProgram, WindowIsMadeForTheDesktopAndShownOnlyByTheShell) {
  test::TrayHost tray;
  ProgramCopy copy(true);
  Client client(copy.program());
  client.env().insert(u"QT_SCALE_FACTOR"_s, u"1.5"_s);
  // Arguments reach the module as UTF-8; one that is not valid UTF-8 is only an empty one.
  client.start({QString::fromLatin1("\xff\xfe"), u"--hidden"_s});
  ASSERT_TRUE(tray.waitForIcon()) << client.errors().toStdString();
  test::runFor(300ms);
  EXPECT_FALSE(client.shown());

  EXPECT_EQ(client.startAgain(), 0);
  ASSERT_TRUE(test::runUntil([&] { return client.shown(); }));
  const quint64 window = client.window();
  EXPECT_EQ(test::xWindowGeometry(window).size(), QSize(624, 1014));
  const QString id = QString::number(window);
  EXPECT_EQ(test::xTool(u"xprop"_s, {u"-id"_s, id, u"WM_CLASS"_s}),
            uR"(WM_CLASS(STRING) = "kivo", "Kivo")"_s);
  EXPECT_EQ(test::xTool(u"xprop"_s, {u"-id"_s, id, u"_NET_WM_NAME"_s}),
            uR"(_NET_WM_NAME(UTF8_STRING) = "Kivo")"_s);
  EXPECT_TRUE(test::xTool(u"xprop"_s, {u"-id"_s, id, u"_NET_WM_ICON"_s})
                  .startsWith(u"_NET_WM_ICON(CARDINAL) = "_s));
}

// The window or the UI cannot be made: one line says why, and the exit code is 1.
TEST(HostProgram, FailsWithOneLineWhenTheWindowOrTheUiCannotBeMade) {
  ProgramCopy bare(false);
  ProgramCopy broken(false);
  QDir(broken.folder()).mkpath(u"data/assets/fonts"_s);
  ProgramCopy whole(true);

  struct Case {
    const char* what;
    QString program;
    const char* display;
    QString line;
  };
  const Case cases[] = {
      {"no data folder", bare.program(), nullptr,
       u"kivo: the data folder %1/data is missing\n"_s.arg(bare.folder())},
      {"no fonts", broken.program(), nullptr,
       u"kivo: the data folder %1/data holds no fonts\n"_s.arg(broken.folder())},
      {"no display", whole.program(), ":4095", u"kivo: cannot make the window: "_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(c.program);
    if (c.display) client.env().insert(u"DISPLAY"_s, QString::fromLatin1(c.display));
    client.start();
    EXPECT_EQ(client.waitForEnd(), 1);
    const QString said = client.errors();
    EXPECT_TRUE(said.startsWith(c.line)) << said.toStdString();
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
  }
}

// Without a usable HTTPS library the client says so once and runs on: the window still
// opens, only the service's answers are missing.
TEST(HostProgram, WithoutItsHttpsLibraryItSaysSoOnceAndRunsOn) {
  test::TrayHost tray;
  ProgramCopy copy(true);
  QTemporaryDir libraries;
  QFile broken(libraries.filePath(u"libcurl.so.4"_s));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a library\n");
  broken.close();
  Client client(copy.program());
  client.env().insert(u"LD_LIBRARY_PATH"_s, libraries.path());
  client.start({u"--hidden"_s});
  ASSERT_TRUE(tray.waitForIcon()) << client.errors().toStdString();

  QString said;
  ASSERT_TRUE(test::runUntil([&] {
    said += client.errors();
    return said.contains(u"\n"_s);
  }));
  EXPECT_TRUE(said.startsWith(u"kivo: no HTTPS client: "_s)) << said.toStdString();
  EXPECT_TRUE(said.contains(u"libcurl.so.4"_s)) << said.toStdString();
  EXPECT_EQ(client.startAgain(), 0);
  ASSERT_TRUE(test::runUntil([&] { return client.shown(); }));
  test::runFor(500ms);
  said += client.errors();
  EXPECT_EQ(said.count(u"HTTPS"_s), 1) << said.toStdString();
  EXPECT_EQ(client.waitForEnd(0ms), -1);
}

// Outside the frame's curved card only the shadow shows: the desktop shines through the
// product's own window under a compositor.
TEST(HostProgram, WindowIsSeeThroughOutsideTheCard) {
  test::DesktopProgram compositor(u"xcompmgr"_s, {});
  QWidget backdrop;
  backdrop.setWindowFlags(Qt::FramelessWindowHint);
  backdrop.setStyleSheet(u"background: #ff00ff"_s);
  backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
  backdrop.show();
  ASSERT_TRUE(test::runUntil([&] { return backdrop.isVisible(); }));

  ProgramCopy copy(true);
  Client client(copy.program());
  client.start();
  ASSERT_TRUE(test::runUntil([&] { return client.shown(); }, 20s));
  test::runFor(1500ms);  // the first frames and the compositor's
  const QRect frame = test::xWindowGeometry(client.window());
  const QImage picture = test::grabScreen(frame);
  picture.save(QDir::temp().filePath(u"kivo-see-through.png"_s));

  const QColor magenta(0xff, 0x00, 0xff);
  const auto near = [&](QPoint at, QColor colour, int tolerance) {
    return test::shareNear(picture.copy(QRect(at, QSize(1, 1))), colour, tolerance) == 1;
  };
  // The margin's outer pixels and the corners outside the curve: the backdrop, at most a
  // little shadowed.
  for (const QPoint at : {QPoint(0, 0), QPoint(415, 0), QPoint(0, 675), QPoint(415, 675),
                          QPoint(1, 338), QPoint(208, 1), QPoint(10, 10), QPoint(405, 665)}) {
    EXPECT_TRUE(near(at, magenta, 120))
        << at.x() << "," << at.y() << " is " << picture.pixelColor(at).name().toStdString();
  }
  // Inside the card nothing of the backdrop shows.
  EXPECT_EQ(test::shareNear(picture.copy(QRect(20, 20, 376, 636)), magenta, 120), 0);
}

// "Disconnect and quit" while protected: the tunnel goes down before the icon does, and the
// program ends with 0. The real engine, the real daemon and the local service.
TEST(HostProgram, DisconnectAndQuitTakesTheTunnelDownFirst) {
  test::DaemonFolders folders;
  // The service already sees the free server's exit address, so the tunnel proves itself.
  test::DevService service({u"--ip"_s, u"203.0.113.10"_s});
  ASSERT_TRUE(service.started());
  test::TrayHost tray;
  ProgramCopy copy(true, true);
  Client client(copy.program());
  client.start({u"--hidden"_s});
  ASSERT_TRUE(tray.waitForIcon()) << client.errors().toStdString();

  // Connect from the tray's menu with the keyboard, as a person may.
  ASSERT_TRUE(openMenu(tray, client));
  test::pressKeys({u"Down"_s, u"Down"_s, u"Return"_s});
  ASSERT_TRUE(test::runUntil([&] { return test::shareNear(tray.icon(), Kv::mint) > 0.1; }, 60s))
      << client.errors().toStdString();
  EXPECT_EQ(test::runKivod({u"ctl"_s, u"status"_s}), uR"({"tunnel":"on"})"_s);

  ASSERT_TRUE(openMenu(tray, client));
  test::pressKeys({u"Down"_s, u"Down"_s, u"Down"_s, u"Return"_s});
  // Whenever the icon is seen gone, the tunnel is already down.
  ASSERT_TRUE(test::runUntil([&] { return tray.iconArea().isEmpty(); }, 30s));
  EXPECT_EQ(test::runKivod({u"ctl"_s, u"status"_s}), uR"({"tunnel":"off"})"_s);
  EXPECT_EQ(client.waitForEnd(), 0);
}

TEST(DesktopEntry, InstallsForTheUserAndGoesAgain) {
  QTemporaryDir data;
  QProcess install;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"XDG_DATA_HOME"_s, data.path());
  install.setProcessEnvironment(env);
  install.start(QStringLiteral(KIVO_DIST_DIR "/install-desktop-entry"), {});
  ASSERT_TRUE(install.waitForFinished(10000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  const QString entry =
      QString::fromUtf8(test::readFile(data.filePath(u"applications/kivo.desktop"_s)));
  EXPECT_TRUE(
      entry.contains(u"\nExec=\"%1\"\n"_s.arg(QDir(KIVO_DIST_DIR).canonicalPath() + u"/kivo"_s)))
      << entry.toStdString();
  EXPECT_TRUE(entry.contains(u"\nStartupWMClass=Kivo\n"_s));
  EXPECT_TRUE(entry.contains(u"\nIcon=kivo\n"_s));
  const QImage icon(data.filePath(u"icons/hicolor/256x256/apps/kivo.png"_s));
  EXPECT_EQ(icon.size(), QSize(256, 256));

  install.start(QStringLiteral(KIVO_DIST_DIR "/install-desktop-entry"), {u"--remove"_s});
  ASSERT_TRUE(install.waitForFinished(10000));
  EXPECT_FALSE(QFile::exists(data.filePath(u"applications/kivo.desktop"_s)));
}

}  // namespace
}  // namespace kivo
