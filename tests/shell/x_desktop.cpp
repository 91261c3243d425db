/*
 * Drives and observes a real X desktop for the shell tests by running command-line tools and
 * grabbing the screen. Input goes through xdotool, so clicks and keys reach the program as X
 * events rather than direct Qt calls. TrayHost runs trayer, finds its panel window and derives the
 * icon's square from the panel's geometry, which colour counts on screen grabs can then judge.
 */
#include "shell/x_desktop.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <cstdlib>

#include "support/event_loop.h"
#include "theme/kv.h"

namespace kivo::test {

// Blocks without running this program's event loop, so a caller that waits for its own window to
// react must run the loop afterwards. The exit code is not looked at: a tool that cannot start
// gives an empty string.
QString xTool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.start(program, arguments);
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

void clickAt(QPoint at, int button) {
  xTool(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QString::number(button)});
}

void pressKeys(const QStringList& keys) {
  xTool(QStringLiteral("xdotool"),
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
}

QImage grabScreen(const QRect& area) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QRect xWindowGeometry(quint64 window) {
  // "Position: 602,86 (screen: 0)" and "Geometry: 416x676".
  const QString text = xTool(QStringLiteral("xdotool"),
                             {QStringLiteral("getwindowgeometry"), QString::number(window)});
  // Splitting the sample above gives Position, 602, 86, then later Geometry, 416, 676, so each
  // label is followed by its two numbers.
  const QStringList words = text.split(QRegularExpression(QStringLiteral("[\\s,x:]+")));
  const qsizetype at = words.indexOf(QStringLiteral("Position"));
  const qsizetype size = words.indexOf(QStringLiteral("Geometry"));
  // Output without both labels, as for a window that is gone, gives a null rectangle.
  if (at < 0 || size < 0 || size + 2 >= words.size()) return {};
  return {words[at + 1].toInt(), words[at + 2].toInt(), words[size + 1].toInt(),
          words[size + 2].toInt()};
}

DesktopProgram::DesktopProgram(const QString& program, const QStringList& arguments) {
  _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _process.setStandardOutputFile(QProcess::nullDevice());
  _process.start(program, arguments);
  _process.waitForStarted(5000);
}

DesktopProgram::~DesktopProgram() {
  _process.terminate();
  // Asks first and kills only after three seconds, so that the program has ended before its
  // QProcess is destroyed.
  if (!_process.waitForFinished(3000)) {
    _process.kill();
    _process.waitForFinished(3000);
  }
}

TrayHost::TrayHost()
    : _program(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QString::number(iconSide), QStringLiteral("--expand"),
                QStringLiteral("false"), QStringLiteral("--transparent"), QStringLiteral("false"),
                QStringLiteral("--SetDockType"), QStringLiteral("false"),
                QStringLiteral("--SetPartialStrut"), QStringLiteral("false")}) {
  // The panel is trayer's window that holds the icons; the tray is up once it owns the
  // desktop's tray selection, which Qt then finds.
  runUntil(
      [&] {
        const QString found =
            xTool(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^panel$")});
        // No match yet gives empty text, which converts to 0 and keeps the polling going; of
        // several matches the first line counts.
        _panel = found.section(QLatin1Char('\n'), 0, 0).toULongLong();
        return _panel != 0;
      },
      10s);
}

QRect TrayHost::iconArea() const {
  const QRect panel = xWindowGeometry(_panel);
  // Without icons the panel is a sliver; each icon adds a square of the panel's height.
  if (panel.width() < iconSide) return {};
  // QRect::right() is x + width - 1, hence the + 1: the square ends flush with the panel's right
  // edge, on the last icon.
  return {panel.right() + 1 - iconSide, panel.y(), iconSide, iconSide};
}

bool TrayHost::waitForIcon(std::chrono::milliseconds limit) const {
  return runUntil([&] { return shareNear(icon(), Kv::bg) > 0.2; }, limit);
}

double shareNear(const QImage& picture, QColor colour, int tolerance) {
  // Also keeps the division below from having a zero area.
  if (picture.isNull()) return 0;
  qsizetype near = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      // The three channel differences are summed: with a tolerance of 30, being off by 10 in each
      // still counts, by 11 in each does not. Alpha is ignored.
      if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
              std::abs(pixel.blue() - colour.blue()) <=
          tolerance)
        ++near;
    }
  }
  return double(near) / (picture.width() * picture.height());
}

}  // namespace kivo::test
