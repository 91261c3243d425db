#include "globe/globe_program.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <algorithm>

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

// The next smaller level of a texture's mipmap: each pixel the mean of the two by two it
// covers, as the GPU's own halving would make it. A software renderer makes them by drawing,
// after first compiling what it draws with: several times as long.
QImage halved(const QImage& image) {
  const int width = std::max(1, image.width() / 2), height = std::max(1, image.height() / 2);
  QImage half(width, height, QImage::Format_RGB32);
  const int lastX = image.width() - 1, lastY = image.height() - 1;
  for (int y = 0; y < height; ++y) {
    const auto* top = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y, lastY)));
    const auto* bottom =
        reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y + 1, lastY)));
    auto* out = reinterpret_cast<QRgb*>(half.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int left = std::min(2 * x, lastX), right = std::min(2 * x + 1, lastX);
      const auto mean = [&](int shift) {
        const auto at = [shift](QRgb pixel) { return int(pixel >> shift) & 0xff; };
        return uint((at(top[left]) + at(top[right]) + at(bottom[left]) + at(bottom[right]) + 2) / 4)
               << shift;
      };
      out[x] = 0xff000000u | mean(16) | mean(8) | mean(0);
    }
  }
  return half;
}

}  // namespace

GlobeProgram::GlobeProgram() = default;

std::shared_ptr<GlobeProgram> GlobeProgram::compile(const QByteArray& source, const QImage& day,
                                                    const QImage& data) {
  std::shared_ptr<GlobeProgram> program(new GlobeProgram);
  if (!program->_build(source, day, data)) return nullptr;
  return program;
}

GlobeProgram::~GlobeProgram() {
  if (!_context || !makeCurrent()) return;
  _program.reset();
  if (_vertices) _vertices->destroy();
  _context->functions()->glDeleteTextures(2, _textures);
  doneCurrent();
}

bool GlobeProgram::makeCurrent() {
  return _context->makeCurrent(&_surface);
}

void GlobeProgram::doneCurrent() {
  _context->doneCurrent();
}

bool GlobeProgram::_build(const QByteArray& source, const QImage& day, const QImage& data) {
  if (source.isEmpty() || day.isNull() || data.isNull()) return false;
  _context = std::make_unique<QOpenGLContext>();
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  _context->setFormat(format);
  if (!_context->create()) return false;
  _surface.setFormat(_context->format());
  _surface.create();
  if (!makeCurrent()) return false;
  const QSurfaceFormat made = _context->format();
  if (std::pair(made.majorVersion(), made.minorVersion()) < std::pair(3, 3)) return false;

  _program = std::make_unique<QOpenGLShaderProgram>();
  if (!_program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader) ||
      !_program->addShaderFromSourceCode(QOpenGLShader::Fragment, source) || !_program->link())
    return false;
  _program->bind();
  _program->setUniformValue("uDay", 0);
  _program->setUniformValue("uData", 1);
  static_assert(std::size(uniformSlots) == std::tuple_size_v<decltype(_locations)>);
  for (std::size_t i = 0; i < std::size(uniformSlots); ++i)
    _locations[i] = _program->uniformLocation(uniformSlots[i].name);

  QOpenGLExtraFunctions& gl = *_context->extraFunctions();
  gl.glGenTextures(2, _textures);
  const QImage* images[] = {&day, &data};
  // The shader reads the data image's red and green only: half the memory of four channels.
  const GLint kept[] = {GL_RGBA8, GL_RG8};
  for (int i = 0; i < 2; ++i) {
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture(GL_TEXTURE_2D, _textures[i]);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Decoded images are usually RGB32 already, whose bytes GL reads as BGRA: no copy.
    QImage level = images[i]->convertToFormat(QImage::Format_RGB32);
    for (int n = 0;; ++n) {
      gl.glTexImage2D(GL_TEXTURE_2D, n, kept[i], level.width(), level.height(), 0, GL_BGRA,
                      GL_UNSIGNED_BYTE, level.constBits());
      if (level.width() == 1 && level.height() == 1) break;
      level = halved(level);
    }
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  _vertices = std::make_unique<QOpenGLVertexArrayObject>();
  _vertices->create();
  const bool fine = gl.glGetError() == GL_NO_ERROR;
  doneCurrent();
  return fine;
}

void GlobeProgram::run(const GlobeUniforms& uniforms) {
  QOpenGLExtraFunctions& gl = *_context->extraFunctions();
  _program->bind();
  for (std::size_t i = 0; i < std::size(uniformSlots); ++i) {
    const UniformSlot& slot = uniformSlots[i];
    const float* values = uniforms.data() + slot.first;
    if (slot.count == 1) gl.glUniform1fv(_locations[i], 1, values);
    if (slot.count == 2) gl.glUniform2fv(_locations[i], 1, values);
    if (slot.count == 3) gl.glUniform3fv(_locations[i], 1, values);
  }
  for (int i = 0; i < 2; ++i) {
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture(GL_TEXTURE_2D, _textures[i]);
  }
  _vertices->bind();
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace kivo
