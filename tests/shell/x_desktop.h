#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <chrono>

namespace kivo::test {

// Runs an X tool (xdotool, xprop, xwininfo) against the test's display; gives its output.
QString xTool(const QString& program, const QStringList& arguments);

// Real pointer and keyboard input through the X server, as a person's.
void clickAt(QPoint at, int button = 1);
void pressKeys(const QStringList& keys);
// The screen as shown, from the root window.
QImage grabScreen(const QRect& area);
// The frame of a top-level X window on the screen.
QRect xWindowGeometry(quint64 window);

// A helper program that lives as long as the object: a tray host, a compositor.
class DesktopProgram {
 public:
  DesktopProgram(const QString& program, const QStringList& arguments);
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

 private:
  QProcess _process;
};

// Debian's trayer as the desktop's XEmbed system tray, docked at the top left of the screen
// so that it never lies under the client's window.
class TrayHost {
 public:
  static constexpr int iconSide = 24;

  TrayHost();
  bool ready() const { return _panel != 0; }
  // Where the tray shows the one icon; empty while it shows none.
  QRect iconArea() const;
  // Waits until the tray shows an icon of ours (on its dark tile).
  bool waitForIcon(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // The picture the tray shows for the icon.
  QImage icon() const { return grabScreen(iconArea()); }

 private:
  DesktopProgram _program;
  quint64 _panel = 0;
};

// Share of the picture's pixels that are near `colour`.
double shareNear(const QImage& picture, QColor colour, int tolerance = 40);

}  // namespace kivo::test
