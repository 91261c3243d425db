/*
 * Styles the bare host window first, then fills it with the root control.
 */
#include "support/app_window.h"

#include "shell/window_style.h"
#include "ui/kivo_app.h"

namespace kivo::test {

AppWindow::AppWindow(Engine& engine) {
  applyWindowStyle(*this);
  _app = KivoApp::fill(*this, engine);
}

}  // namespace kivo::test
