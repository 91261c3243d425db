#pragma once

#include <QByteArray>
#include <QImage>
#include <QOffscreenSurface>
#include <array>
#include <memory>

#include "globe/globe_painter.h"

class QOpenGLContext;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace kivo {

// The globe's fragment shader compiled, with the two earth images it samples, in an OpenGL
// context of its own: made once per process, shared by every globe.
class GlobeProgram {
 public:
  // None when OpenGL 3.3 cannot be had or the shader does not build.
  static std::shared_ptr<GlobeProgram> compile(const QByteArray& source, const QImage& day,
                                               const QImage& data);
  ~GlobeProgram();
  GlobeProgram(const GlobeProgram&) = delete;
  GlobeProgram& operator=(const GlobeProgram&) = delete;

  // Work with the program's objects only between these two.
  bool makeCurrent();
  void doneCurrent();
  QOpenGLContext& context() const { return *_context; }

  // Runs the shader over the bound framebuffer's viewport.
  void run(const GlobeUniforms& uniforms);

 private:
  GlobeProgram();
  bool _build(const QByteArray& source, const QImage& day, const QImage& data);

  std::unique_ptr<QOpenGLContext> _context;
  QOffscreenSurface _surface;
  std::unique_ptr<QOpenGLShaderProgram> _program;
  std::array<int, 7> _locations{};  // of the uniforms, in the order they are set
  std::unique_ptr<QOpenGLVertexArrayObject> _vertices;
  unsigned _textures[2] = {0, 0};
};

}  // namespace kivo
