#pragma once

#include <memory>

#include "ui_view_win.h"
#include "win32_window_win.h"

namespace kivo::host {

// The program's one window: its only content is the UI's view.
class KivoWindow : public Win32Window {
 public:
  explicit KivoWindow(UiDescription description);
  ~KivoWindow() override;

  // Set when the UI asked to end at once.
  std::optional<int> uiExitCode() const;

 protected:
  bool onCreate() override;
  void onDestroy() override;
  void onFontChange() override;
  void onDpiChange(HMONITOR monitor) override;
  double scaleOn(HMONITOR monitor, double monitorScale) const override;
  HWND content() const override;
  void fitContent(const RECT& area) override;

 private:
  UiDescription _description;
  std::unique_ptr<UiView> _view;
};

}  // namespace kivo::host
