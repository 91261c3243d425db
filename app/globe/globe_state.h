#pragma once

#include <QElapsedTimer>
#include <QTimer>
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

// What a new frame must repaint: the marker alone (its pulses and colour), or everything.
enum class GlobeRepaint { marker, whole };

// What the globe shows and how it moves: the centre and its flights, the eased zoom and
// state colour, and the earth's renderer. It reads the engine on every call and keeps no
// connection state of its own.
//
// A frame asks for a repaint only of what visibly changed: at rest the pulses repaint the
// marker, and the whole globe is repainted when the ring has turned by most of a pixel, the
// sun has moved the light, or the zoom has eased on.
class GlobeState {
 public:
  // `rebuild` asks for a new frame of a part of the globe.
  GlobeState(Engine& engine, GlobeAssets& assets, std::function<void(GlobeRepaint)> rebuild);
  ~GlobeState();
  GlobeState(const GlobeState&) = delete;
  GlobeState& operator=(const GlobeState&) = delete;

  // Frames run, and flights move, only while the globe is on screen.
  void startFrames();
  void stopFrames();
  bool framesRunning() const;
  // Nothing moves but the pulses and the ring: frames come at the marker's pace, not the
  // display's.
  bool atRest() const;

  // The frame ticker's step: eases zoom and tone by the time since the last frame.
  void frame(double seconds);
  // This frame's drawing order.
  GlobePainter build();

  // The earth's OpenGL has not been tried yet.
  bool earthPending() const;
  // Makes the earth's renderer, the OpenGL program first if no globe made it yet; a new
  // earth fades in over the plain disc while frames run.
  void makeEarth();
  double earthOpacity() const { return _fade; }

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
  void _repaint(GlobeRepaint part);
  void _step();
  void _pace();

  Engine& _engine;
  GlobeAssets& _assets;
  std::function<void(GlobeRepaint)> _rebuild;
  int _listener = 0;
  QVariantAnimation _fly;
  int _flightMs = 0;
  FrameTicker _tick;
  QTimer _rest;
  QElapsedTimer _clock;  // since frames last started
  double _last = 0;
  double _resumedAt = 0;  // the globe's time when frames last started
  V3 _from{0, 0, 1};
  V3 _to{0, 0, 1};
  double _zoom = 1;
  double _tone = 0;
  V3 _sun;                // moved on only when the light visibly moves
  double _ringAt = 0;     // the time at which the ring was drawn last
  double _markerAt = 0;   // the time of the marker's last repaint
  double _drawnZoom = 1;  // the zoom of the last whole repaint
  double _fade = 1;       // the earth's opacity over the plain disc
  std::unique_ptr<GlobeRenderer> _shader;
};

}  // namespace kivo
