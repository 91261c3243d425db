#pragma once

#include <qcoro/qcorotask.h>
#include <QImage>
#include <memory>

namespace kivo {

class GlobeProgram;

// The globe's textures and shader: three slots, each empty until loaded, never unloaded.
// The process has one set (`shared()`), filled by start-up before the first frame.
class GlobeAssets {
 public:
  static GlobeAssets& shared();
  // Fills the shared set. Never fails: a missing asset only leaves the globe plain.
  static QCoro::Task<> load();

  // Fills the empty slots in order from the asset folder; the first failure ends it.
  QCoro::Task<> fill();
  bool complete() const { return !day.isNull() && !data.isNull() && program; }

  QImage day;   // the earth's daytime surface
  QImage data;  // city lights and water, read by the shader
  // The fragment shader compiled, with both images on the GPU; none without OpenGL.
  std::shared_ptr<GlobeProgram> program;
};

}  // namespace kivo
