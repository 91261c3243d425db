#pragma once

#include <QPixmap>
#include <QString>

#include "support/app_window.h"

namespace kivo {
class Engine;
class KivoApp;
class Navigator;
}  // namespace kivo

namespace kivo::gallery {

// Runs the event loop for `ms`, so that what changed is laid out and drawn.
void settle(int ms = 80);
// Writes `picture` to `path` and says so; false when it could not.
bool save(const QPixmap& picture, const QString& path);
// Writes what the app shows now to `path` and says so; false when it could not.
bool save(KivoApp& app, const QString& path);

// The client's window over `engine`, shown at the place the pictures expect, with
// animations off so that every state shows at once.
class ShownWindow {
 public:
  explicit ShownWindow(Engine& engine);

  test::AppWindow& window() { return _window; }
  KivoApp& app() { return _window.app(); }
  Navigator& nav();

 private:
  test::AppWindow _window;
};

}  // namespace kivo::gallery
