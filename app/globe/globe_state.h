#pragma once

#include <QVariantAnimation>
#include <functional>
#include <memory>

#include "globe/globe_painter.h"
#include "globe/v3.h"
#include "kit/frame_ticker.h"

namespace kivo {

class Engine;
class GlobeAssets;
class GlobeRenderer;

// What the globe shows and how it moves: the centre and its flights, the eased zoom and
// state colour, and the earth's renderer. It reads the engine on every call and keeps no
// connection state of its own.
class GlobeState {
 public:
  // `rebuild` asks for a new frame.
  GlobeState(Engine& engine, const GlobeAssets& assets, std::function<void()> rebuild);
  ~GlobeState();
  GlobeState(const GlobeState&) = delete;
  GlobeState& operator=(const GlobeState&) = delete;

  // Frames run, and flights move, only while the globe is on screen.
  void startFrames();
  void stopFrames();
  bool framesRunning() const { return _tick.running(); }

  // The frame ticker's step: eases zoom and tone by the time since the last frame.
  void frame(double seconds);
  // This frame's drawing order; makes the earth's renderer the first time it can.
  GlobePainter build();

  V3 target() const;
  V3 from() const { return _from; }
  V3 to() const { return _to; }
  V3 center() const;
  double zoom() const { return _zoom; }
  double tone() const { return _tone; }
  // A flight is under way, moving or waiting for the globe to be shown.
  bool flying() const;
  // The flight's linear progress 0..1 and its whole length.
  double flightProgress() const;
  int flightMs() const { return _flightMs; }
  // Puts the running flight at a given progress (pictures and tests).
  void seekFlight(double progress);

 private:
  void _changed();
  bool _away() const;
  double _wantTone() const;

  Engine& _engine;
  const GlobeAssets& _assets;
  std::function<void()> _rebuild;
  int _listener = 0;
  QVariantAnimation _fly;
  int _flightMs = 0;
  FrameTicker _tick;
  double _last = 0;
  double _resumedAt = 0;  // the time at which frames last started
  V3 _from{0, 0, 1};
  V3 _to{0, 0, 1};
  double _zoom = 1;
  double _tone = 0;
  std::unique_ptr<GlobeRenderer> _shader;
};

}  // namespace kivo
