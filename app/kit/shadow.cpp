#include "kit/shadow.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kivo {

namespace {

// The usual mapping of a blur radius to a Gaussian's standard deviation.
qreal sigmaOf(qreal blur) {
  return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

// One pass of a box blur of width 2r+1 over a w x h alpha plane, from `from` into `to`: along
// each row, or along each column when `columns` (then a running sum per column, so that both
// passes walk the memory in order).
void boxBlur(const std::vector<uchar>& from, std::vector<uchar>& to, int w, int h, int r,
             bool columns) {
  // Division by the box's width as a multiply and shift, which vectorises: exact for every
  // sum of up to 255 per pixel while the width stays under 4096.
  const std::uint64_t width = 2 * r + 1;
  const std::uint64_t reciprocal = ((std::uint64_t(1) << 32) + width - 1) / width;
  const auto average = [reciprocal](std::uint32_t sum) { return uchar((sum * reciprocal) >> 32); };
  if (!columns) {
    for (int y = 0; y < h; ++y) {
      const uchar* in = from.data() + std::size_t(y) * w;
      uchar* out = to.data() + std::size_t(y) * w;
      std::uint32_t sum = 0;
      for (int x = 0; x <= r && x < w; ++x) sum += in[x];
      for (int x = 0; x < w; ++x) {
        out[x] = average(sum);
        if (x + r + 1 < w) sum += in[x + r + 1];
        if (x - r >= 0) sum -= in[x - r];
      }
    }
    return;
  }
  std::vector<std::uint32_t> sums(w, 0);
  for (int y = 0; y <= r && y < h; ++y)
    for (int x = 0; x < w; ++x) sums[x] += from[std::size_t(y) * w + x];
  for (int y = 0; y < h; ++y) {
    uchar* out = to.data() + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) out[x] = average(sums[x]);
    if (y + r + 1 < h) {
      const uchar* entering = from.data() + std::size_t(y + r + 1) * w;
      for (int x = 0; x < w; ++x) sums[x] += entering[x];
    }
    if (y - r >= 0) {
      const uchar* leaving = from.data() + std::size_t(y - r) * w;
      for (int x = 0; x < w; ++x) sums[x] -= leaving[x];
    }
  }
}

// Three box blurs of this half-width approach a Gaussian of `sigma`.
int boxRadius(qreal sigma) {
  return static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5) / 2);
}

// Three box blurs approach a Gaussian of `sigma`; they blur the alpha, and leave black.
void gaussianBlur(QImage& image, qreal sigma) {
  const int r = boxRadius(sigma);
  if (r <= 0) return;
  const int w = image.width(), h = image.height();
  std::vector<uchar> plane(std::size_t(w) * h), spare(plane.size());
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) plane[std::size_t(y) * w + x] = qAlpha(line[x]);
  }
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(plane, spare, w, h, r, false);
    boxBlur(spare, plane, w, h, r, true);
  }
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, plane[std::size_t(y) * w + x]);
  }
}

// `from` made longer to `size` by repeating its column `x` and its row `y`.
QImage stretched(const QImage& from, QSize size, int x, int y) {
  QImage to(size, from.format());
  const int extraX = size.width() - from.width(), extraY = size.height() - from.height();
  for (int row = 0; row < size.height(); ++row) {
    const int sourceRow = row <= y ? row : std::max(y, row - extraY);
    const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(sourceRow));
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(row));
    std::copy(in, in + x + 1, out);
    std::fill(out + x + 1, out + x + 1 + extraX, in[x]);
    std::copy(in + x + 1, in + from.width(), out + x + 1 + extraX);
  }
  return to;
}

QImage makeShadow(QSizeF box, qreal radius, qreal reach, qreal sigma, qreal dpr,
                  const QColor& color) {
  const QSize size = ((box + QSizeF(2 * reach, 2 * reach)) * dpr).toSize();
  // Along a straight side every column (or row) blurs alike where the corners are out of the
  // blur's reach: a box just long enough for one such is blurred, and that one repeated.
  const int straight =
      static_cast<int>(std::ceil((reach + radius) * dpr)) + 3 * boxRadius(sigma * dpr) + 1;
  const QSize spare(std::max(0, size.width() - 2 * straight - 1),
                    std::max(0, size.height() - 2 * straight - 1));
  QImage image(size - spare, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(QPointF(reach, reach), box - QSizeF(spare) / dpr), radius,
                            radius);
  }
  gaussianBlur(image, sigma * dpr);
  {
    QPainter tint(&image);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(image.rect(), color);
  }
  if (!spare.isNull())
    image = stretched(image, size, std::min(straight, image.width() - 1),
                      std::min(straight, image.height() - 1));
  image.setDevicePixelRatio(dpr);
  return image;
}

}  // namespace

// Beyond two standard deviations the shadow is under 3 % of its colour: invisible.
qreal Shadow::reach() const {
  return std::ceil(sigmaOf(blur) * 2);
}

QMargins Shadow::margins() const {
  const auto side = [this](qreal shift) { return std::max(0, int(std::ceil(reach() + shift))); };
  return {side(-offset.x()), side(-offset.y()), side(offset.x()), side(offset.y())};
}

void Shadow::paint(QPainter& painter, const QRectF& box, qreal radius) const {
  if (color.alpha() == 0 || box.isEmpty()) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const qreal margin = reach();
  static QHash<QString, QImage> cache;
  const QString key = QStringLiteral("%1x%2 r%3 b%4 @%5 #%6")
                          .arg(box.width())
                          .arg(box.height())
                          .arg(radius)
                          .arg(blur)
                          .arg(dpr)
                          .arg(color.rgba(), 8, 16);
  auto found = cache.find(key);
  if (found == cache.end()) {
    if (cache.size() > 64) cache.clear();
    found = cache.insert(key, makeShadow(box.size(), radius, margin, sigmaOf(blur), dpr, color));
  }
  painter.drawImage(box.topLeft() + offset - QPointF(margin, margin), *found);
}

}  // namespace kivo
