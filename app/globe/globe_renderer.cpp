#include "globe/globe_renderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <cmath>

#include "globe/globe_assets.h"

namespace kivo {

namespace {

// One quad over the whole canvas; `vPixel` is the canvas position in logical pixels, y down.
// The canvas top lands on the framebuffer's first row, so a read-back is upright.
const char* const vertexShader = R"(#version 330 core
uniform vec2 uCanvas;
out vec2 vPixel;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  vPixel = corner * uCanvas;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The uniforms by name, with where each begins in the list and how many floats it takes.
struct UniformSlot {
  const char* name;
  int first;
  int count;
};
constexpr UniformSlot uniformSlots[] = {{"uCanvas", 0, 2},   {"uRight", 2, 3}, {"uUp", 5, 3},
                                        {"uForward", 8, 3},  {"uSun", 11, 3},  {"uRadius", 14, 1},
                                        {"uEmphasis", 15, 1}};

// The largest globe (zoomed while protected) with its atmosphere, as a factor of the ring's
// base radius: nothing is drawn outside.
constexpr double reach = 1.06 * 1.08;

}  // namespace

GlobeRenderer::GlobeRenderer() = default;

std::unique_ptr<GlobeRenderer> GlobeRenderer::make(const GlobeAssets& assets) {
  if (!assets.complete()) return nullptr;
  std::unique_ptr<GlobeRenderer> renderer(new GlobeRenderer);
  if (!renderer->_build(assets)) return nullptr;
  return renderer;
}

GlobeRenderer::~GlobeRenderer() {
  if (!_context || !_context->makeCurrent(&_surface)) return;
  _target.reset();
  _program.reset();
  if (_vertices) _vertices->destroy();
  _context->functions()->glDeleteTextures(2, _textures);
  _context->doneCurrent();
}

bool GlobeRenderer::_build(const GlobeAssets& assets) {
  _context = std::make_unique<QOpenGLContext>();
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  _context->setFormat(format);
  if (!_context->create()) return false;
  _surface.setFormat(_context->format());
  _surface.create();
  if (!_context->makeCurrent(&_surface)) return false;
  const QSurfaceFormat made = _context->format();
  if (std::pair(made.majorVersion(), made.minorVersion()) < std::pair(3, 3)) return false;

  _program = std::make_unique<QOpenGLShaderProgram>();
  if (!_program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader) ||
      !_program->addShaderFromSourceCode(QOpenGLShader::Fragment, assets.program) ||
      !_program->link())
    return false;
  _program->bind();
  _program->setUniformValue("uDay", 0);
  _program->setUniformValue("uData", 1);

  QOpenGLExtraFunctions& gl = *_context->extraFunctions();
  gl.glGenTextures(2, _textures);
  const QImage* images[] = {&assets.day, &assets.data};
  for (int i = 0; i < 2; ++i) {
    const QImage pixels = images[i]->convertToFormat(QImage::Format_RGBA8888);
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture(GL_TEXTURE_2D, _textures[i]);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width(), pixels.height(), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels.constBits());
    gl.glGenerateMipmap(GL_TEXTURE_2D);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  _vertices = std::make_unique<QOpenGLVertexArrayObject>();
  _vertices->create();
  const bool fine = gl.glGetError() == GL_NO_ERROR;
  _context->doneCurrent();
  return fine;
}

bool GlobeRenderer::draw(QPainter& painter, const GlobeUniforms& uniforms, QSizeF size) {
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // At rest the view changes about once a second, with the sun: the same uniforms give the
  // same picture, so the last one is drawn again.
  const bool same = _drawn && uniforms == _drawnUniforms && scale == _frame.devicePixelRatio();
  if (!same) {
    _drawn = _render(uniforms, size, scale);
    if (!_drawn) return false;
    _drawnUniforms = uniforms;
  }
  painter.drawImage(QPointF(_area.topLeft()) / scale, _frame);
  return true;
}

bool GlobeRenderer::_render(const GlobeUniforms& uniforms, QSizeF size, qreal scale) {
  const QSize canvas(std::lround(size.width() * scale), std::lround(size.height() * scale));
  const double radius = std::min(size.width(), size.height()) / 2 * 0.8;
  const int side = std::min({static_cast<int>(std::ceil(2 * radius * reach * scale)) + 4,
                             canvas.width(), canvas.height()});
  if (side <= 0 || !_context->makeCurrent(&_surface)) return false;
  const QRect area((canvas.width() - side) / 2, (canvas.height() - side) / 2, side, side);
  if (!_target || _target->size() != area.size()) {
    _target = std::make_unique<QOpenGLFramebufferObject>(area.size());
    _frame = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    _frame.setDevicePixelRatio(scale);
  }
  _area = area;
  if (!_target->isValid() || !_target->bind()) {
    _context->doneCurrent();
    return false;
  }

  QOpenGLExtraFunctions& gl = *_context->extraFunctions();
  // The viewport covers the whole canvas; only the square around the globe is in the target.
  gl.glViewport(-area.x(), -area.y(), canvas.width(), canvas.height());
  gl.glDisable(GL_BLEND);
  gl.glClearColor(0, 0, 0, 0);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  _program->bind();
  for (const UniformSlot& slot : uniformSlots) {
    const int location = _program->uniformLocation(slot.name);
    const float* values = uniforms.data() + slot.first;
    if (slot.count == 1) gl.glUniform1fv(location, 1, values);
    if (slot.count == 2) gl.glUniform2fv(location, 1, values);
    if (slot.count == 3) gl.glUniform3fv(location, 1, values);
  }
  for (int i = 0; i < 2; ++i) {
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture(GL_TEXTURE_2D, _textures[i]);
  }
  _vertices->bind();
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Byte order B, G, R, A is the memory layout of a premultiplied ARGB32 image.
  _frame.setDevicePixelRatio(scale);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(0, 0, side, side, GL_BGRA, GL_UNSIGNED_BYTE, _frame.bits());
  const bool fine = gl.glGetError() == GL_NO_ERROR;
  _target->release();
  _context->doneCurrent();
  return fine;
}

}  // namespace kivo
