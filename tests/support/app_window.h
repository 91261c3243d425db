#pragma once

#include <QWidget>

namespace kivo {
class Engine;
class KivoApp;
}  // namespace kivo

namespace kivo::test {

// A frameless, see-through window of the client's size holding the root control, as the
// host and the shell make it.
class AppWindow : public QWidget {
 public:
  explicit AppWindow(Engine& engine);

  KivoApp& app() const { return *_app; }

 private:
  KivoApp* _app;
};

}  // namespace kivo::test
