#pragma once

#include <QImage>
#include <memory>

#include "globe/globe_painter.h"

class QOpenGLFramebufferObject;
class QPainter;

namespace kivo {

class GlobeAssets;
class GlobeProgram;

// The earth drawn by the globe's shader. It renders off screen and hands the picture to
// the painter, so the window stays a plain raster window: see-through corners and the
// widgets above the globe keep working on every platform.
class GlobeRenderer {
 public:
  // A renderer of the assets' program, which is made on the first call; none while any asset
  // is missing or without OpenGL.
  static std::unique_ptr<GlobeRenderer> make(GlobeAssets& assets);
  ~GlobeRenderer();
  GlobeRenderer(const GlobeRenderer&) = delete;
  GlobeRenderer& operator=(const GlobeRenderer&) = delete;

  // Draws the earth of `uniforms` onto a canvas of `size` at the painter's origin; false when
  // no frame could be rendered.
  bool draw(QPainter& painter, const GlobeUniforms& uniforms, QSizeF size);
  // Frees the off-screen target and the last picture while the globe is not on screen; the
  // next draw makes them again.
  void release();

 private:
  explicit GlobeRenderer(std::shared_ptr<GlobeProgram> program);
  bool _render(const GlobeUniforms& uniforms, QSizeF size, qreal scale);

  std::shared_ptr<GlobeProgram> _program;
  std::unique_ptr<QOpenGLFramebufferObject> _target;
  QRect _area;    // the part of the canvas rendered, in device pixels
  QImage _frame;  // the last picture, in device pixels
  GlobeUniforms _drawnUniforms{};
  bool _drawn = false;
};

}  // namespace kivo
