#pragma once

#include <functional>

namespace kivo {

// The window hooks: filled by the tray and window shell at start, called by screens and
// controls on the UI thread. An empty hook does nothing.
inline std::function<void()> onHide;  // hide the window to the tray
inline std::function<void()> onDrag;  // let the system move the window with the mouse
inline std::function<void()> onQuit;  // disconnect and end the process

// Calls `hook` when it is filled.
inline void callHook(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace kivo
