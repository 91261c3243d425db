/*
 * Keeps one process-wide factory in a function-local static, built on first use. An empty
 * std::function tests false, which selects the WidgetWindowManager fallback.
 */
#include "shell/window_manager.h"

#include "shell/widget_window_manager.h"

namespace kivo {

namespace {

WindowManager::Factory& hostFactory() {
  static WindowManager::Factory factory;
  return factory;
}

}  // namespace

std::unique_ptr<WindowManager> WindowManager::forWindow(QWidget& content) {
  if (hostFactory()) return hostFactory()(content);
  return std::make_unique<WidgetWindowManager>(content);
}

void WindowManager::registerHost(Factory factory) {
  hostFactory() = std::move(factory);
}

}  // namespace kivo
