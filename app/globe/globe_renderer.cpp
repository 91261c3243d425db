#include "globe/globe_renderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <cmath>

#include "globe/globe_assets.h"
#include "globe/globe_program.h"

namespace kivo {

GlobeRenderer::GlobeRenderer(std::shared_ptr<GlobeProgram> program)
    : _program(std::move(program)) {}

std::unique_ptr<GlobeRenderer> GlobeRenderer::make(GlobeAssets& assets) {
  std::shared_ptr<GlobeProgram> program = assets.program();
  if (!program) return nullptr;
  return std::unique_ptr<GlobeRenderer>(new GlobeRenderer(std::move(program)));
}

GlobeRenderer::~GlobeRenderer() {
  if (!_target || !_program->makeCurrent()) return;
  _target.reset();
  _program->doneCurrent();
}

void GlobeRenderer::release() {
  _drawn = false;
  _frame = {};
  if (!_target || !_program->makeCurrent()) return;
  _target.reset();
  _program->doneCurrent();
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
  const double radius = GlobePainter::baseRadius(size);
  const int side =
      std::min({static_cast<int>(std::ceil(2 * radius * GlobePainter::earthReach * scale)) + 4,
                canvas.width(), canvas.height()});
  if (side <= 0 || !_program->makeCurrent()) return false;
  const QRect area((canvas.width() - side) / 2, (canvas.height() - side) / 2, side, side);
  if (!_target || _target->size() != area.size()) {
    _target = std::make_unique<QOpenGLFramebufferObject>(area.size());
    _frame = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  }
  _area = area;
  _frame.setDevicePixelRatio(scale);
  bool fine = _target->isValid() && _target->bind();
  if (fine) {
    QOpenGLExtraFunctions& gl = *_program->context().extraFunctions();
    // The viewport covers the whole canvas; only the square around the globe is in the target.
    gl.glViewport(-area.x(), -area.y(), canvas.width(), canvas.height());
    gl.glDisable(GL_BLEND);
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    _program->run(uniforms);
    // Byte order B, G, R, A is the memory layout of a premultiplied ARGB32 image.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, side, side, GL_BGRA, GL_UNSIGNED_BYTE, _frame.bits());
    fine = gl.glGetError() == GL_NO_ERROR;
    _target->release();
  }
  _program->doneCurrent();
  return fine;
}

}  // namespace kivo
