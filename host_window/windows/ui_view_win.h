#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo::host {

// What the UI is started with: its files under `data` and the program's arguments (UTF-8).
struct UiDescription {
  std::wstring assetsPath;
  std::vector<std::string> arguments;
};

// The UI engine and its view: the Qt application, the UI module and the widget that is the
// host window's only content. Gone with the object.
class UiView {
 public:
  // None when the engine or its view could not be made. `host` is the window whose content the
  // view becomes; the view shows and hides it when the UI shows and hides itself. `scale` gives
  // the scale that the host takes on its monitor, at which the UI draws there.
  static std::unique_ptr<UiView> create(HWND host, int width, int height,
                                        std::function<double()> scale,
                                        const UiDescription& description);
  ~UiView();

  HWND window() const;
  // Sizes the view to `width` x `height` of the system's pixels.
  void fit(int width, int height);
  // Has the UI take up the system's fonts again.
  void reloadFonts();
  // The host window goes to `monitor`, or that monitor's scale changed: the UI draws at the
  // host's scale there from now on.
  void moveToMonitor(HMONITOR monitor);
  // Set when the UI asked to end at once (another instance runs and was told to show itself).
  std::optional<int> exitCode() const;

 private:
  struct State;
  explicit UiView(std::unique_ptr<State> state);
  std::unique_ptr<State> _state;
};

}  // namespace kivo::host
