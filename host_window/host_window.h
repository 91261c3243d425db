#pragma once

#include <QWidget>

namespace kivo {

// The program's one top-level window, titled "Kivo" at the client's size in logical pixels
// (the display's scale applies). It is made hidden: the UI decides when it shows. It takes the
// program's icon when it first shows. When the desktop's fonts change, the UI in it reloads
// its own.
class HostWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize logicalSize{416, 676};

  HostWindow();

  // Closing the window by other means than the UI then ends the program.
  void setQuitOnClose(bool quit) { _quitOnClose = quit; }

  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool _quitOnClose = false;
  bool _hasIcon = false;
};

}  // namespace kivo
