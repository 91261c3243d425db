#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <memory>

namespace kivo {

class GlobeProgram;

// The globe's textures and shader: three slots, each empty until loaded. The process has one
// set (`shared()`), filled by start-up before the first frame.
//
// Loading only decodes and reads; the OpenGL program is made from the slots when a shown
// globe first asks for it, so a client that starts hidden builds no OpenGL until its window
// is shown. The decoded images are freed once they are on the GPU.
class GlobeAssets {
 public:
  static GlobeAssets& shared();
  // Fills the shared set. Never fails: a missing asset only leaves the globe plain.
  static QCoro::Task<> load();

  // Fills the empty slots in order from the asset folder; the first failure ends it. The
  // images decode side by side off the UI thread, and are awaited. Start-up starts it; a
  // globe that is shown awaits it.
  QCoro::Task<> fill();
  // All three slots were filled: the earth can be drawn where OpenGL can be had.
  bool complete() const {
    return _program || (!day.isNull() && !data.isNull() && !source.isEmpty());
  }

  // The shader compiled with both images on the GPU, made on the first call; none without
  // OpenGL or while a slot is empty. Needs the UI thread.
  std::shared_ptr<GlobeProgram> program();
  // Whether `program()` was asked for and tried.
  bool programTried() const { return _programTried; }

  QImage day;         // the earth's daytime surface
  QImage data;        // city lights and water, read by the shader
  QByteArray source;  // the fragment shader

 private:
  QCoro::Task<> _take(QFuture<QImage>& decoding, QImage& slot);

  QFuture<QImage> _decodingDay;
  QFuture<QImage> _decodingData;
  std::shared_ptr<GlobeProgram> _program;
  bool _programTried = false;
};

}  // namespace kivo
