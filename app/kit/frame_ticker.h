#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

// Calls back once per frame while started, on the same driver as every other animation of
// the client, so all of them step in the same frame. Stopped, it costs nothing, and once
// nothing animates the driver stops its timer. While animations are off it does not run.
class FrameTicker {
 public:
  // `onFrame` gets the time since start, scaled by the slow-down switch.
  using OnFrame = std::function<void(std::chrono::milliseconds elapsed)>;

  explicit FrameTicker(OnFrame onFrame);
  ~FrameTicker();
  FrameTicker(const FrameTicker&) = delete;
  FrameTicker& operator=(const FrameTicker&) = delete;

  void start();
  void stop();
  bool running() const;

 private:
  class Driver;
  std::unique_ptr<Driver> _driver;
};

}  // namespace kivo
