/*
 * Styles the host window, then fills it and keeps the control returned.
 */
#include "support/app_window.h"

#include "screens/kivo_app.h"
#include "shell/window_style.h"

namespace kivo::test {

AppWindow::AppWindow(Engine& engine) {
  applyWindowStyle(*this);
  _app = KivoApp::fill(*this, engine);
}

}  // namespace kivo::test
