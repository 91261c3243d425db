#pragma once

#include <QImage>
#include <QOffscreenSurface>
#include <memory>

#include "globe/globe_painter.h"

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;
class QPainter;

namespace kivo {

class GlobeAssets;

// The earth drawn by the globe's fragment shader. It renders off screen with a context of
// its own and hands the picture to the painter, so the window stays a plain raster window:
// see-through corners and the widgets above the globe keep working on every platform.
class GlobeRenderer {
 public:
  // A renderer of the assets' shader, or none when the assets are incomplete, OpenGL 3.3
  // cannot be had, or the shader does not build.
  static std::unique_ptr<GlobeRenderer> make(const GlobeAssets& assets);
  ~GlobeRenderer();
  GlobeRenderer(const GlobeRenderer&) = delete;
  GlobeRenderer& operator=(const GlobeRenderer&) = delete;

  // Draws the earth of `uniforms` onto a canvas of `size` at the painter's origin; false when
  // no frame could be rendered.
  bool draw(QPainter& painter, const GlobeUniforms& uniforms, QSizeF size);

 private:
  GlobeRenderer();
  bool _build(const GlobeAssets& assets);
  bool _render(const GlobeUniforms& uniforms, QSizeF size, qreal scale);

  std::unique_ptr<QOpenGLContext> _context;
  QOffscreenSurface _surface;
  std::unique_ptr<QOpenGLShaderProgram> _program;
  std::unique_ptr<QOpenGLVertexArrayObject> _vertices;
  unsigned _textures[2] = {0, 0};
  std::unique_ptr<QOpenGLFramebufferObject> _target;
  QRect _area;    // the part of the canvas rendered, in device pixels
  QImage _frame;  // the last picture, in device pixels
  GlobeUniforms _drawnUniforms{};
  bool _drawn = false;
};

}  // namespace kivo
