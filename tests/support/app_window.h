#pragma once

#include "host_window.h"

namespace kivo {
class Engine;
class KivoApp;
}  // namespace kivo

namespace kivo::test {

// The client's window as the product makes it: the host's window, styled by the shell's
// code, holding the root control.
class AppWindow : public HostWindow {
 public:
  explicit AppWindow(Engine& engine);

  KivoApp& app() const { return *_app; }

 private:
  KivoApp* _app;
};

}  // namespace kivo::test
