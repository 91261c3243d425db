#include "kit/shadow.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace kivo {

namespace {

// The usual mapping of a blur radius to a Gaussian's standard deviation.
qreal sigmaOf(qreal blur) {
  return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

// One pass of a box blur of width 2r+1 over the alpha of each row (transposed when `columns`).
void boxBlur(QImage& image, int r, bool columns) {
  const int w = image.width(), h = image.height();
  const int lines = columns ? w : h, length = columns ? h : w;
  std::vector<int> line(length);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> QRgb& {
      return columns ? reinterpret_cast<QRgb*>(image.scanLine(i))[l]
                     : reinterpret_cast<QRgb*>(image.scanLine(l))[i];
    };
    for (int i = 0; i < length; ++i) line[i] = qAlpha(at(i));
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? line[i] : 0;
    for (int i = 0; i < length; ++i) {
      at(i) = qRgba(0, 0, 0, sum / (2 * r + 1));
      const int out = i - r, in = i + r + 1;
      sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
    }
  }
}

// Three box blurs approach a Gaussian of `sigma`.
void gaussianBlur(QImage& image, qreal sigma) {
  const int r = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5) / 2);
  if (r <= 0) return;
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(image, r, false);
    boxBlur(image, r, true);
  }
}

QImage makeShadow(QSizeF box, qreal radius, qreal reach, qreal sigma, qreal dpr,
                  const QColor& color) {
  const QSize size = ((box + QSizeF(2 * reach, 2 * reach)) * dpr).toSize();
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(QPointF(reach, reach), box), radius, radius);
  }
  gaussianBlur(image, sigma * dpr);
  {
    QPainter tint(&image);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(image.rect(), color);
  }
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
