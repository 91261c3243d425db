/*
 * Paints a flag from an SVG asset: the shadow goes straight onto the target, then a cached picture
 * of the art, cut to a rounded frame with sheen and border, goes on top. The static paint does all
 * of this, so a flag can also be drawn without a widget; the widget only supplies its stored path
 * and the box inside its shadow margins. Pictures live in Qt's application-wide pixmap cache, so
 * painting belongs on the GUI thread.
 */
#include "kit/flag.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

#include "kit/shadow.h"
#include "theme/asset_folder.h"
#include "theme/kv.h"

namespace kivo {

namespace {

const Shadow flagShadow{QColor::fromRgba(0x55000000), QPointF(0, 2), 6};

// The flag cut to its rounded frame, with border and sheen: made once per flag and size.
QPixmap framedFlag(const QString& path, QSizeF size, qreal dpr) {
  // Device pixels keep the picture sharp on scaled screens: a 40 × 30 flag at a ratio of 2 is made
  // 80 × 60.
  const QSize pixels = (size * dpr).toSize();
  const QString key =
      QStringLiteral("flag %1 %2x%3").arg(path).arg(pixels.width()).arg(pixels.height());
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;

  picture = QPixmap(pixels);
  // With the ratio set before painting starts, everything below is drawn in logical units.
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  const QRectF box(QPointF(0, 0), size);
  const qreal radius = Flag::radiusFor(size.width());
  QPainterPath frame;
  frame.addRoundedRect(box, radius, radius);

  QPainter painter(&picture);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QImage flag = Flag::art(path, pixels);
  if (!flag.isNull()) {
    painter.drawImage(QRectF(box), flag);
    // Keep only what lies inside the rounded frame, with soft edges. The mask covers the
    // whole picture: compositing touches only the pixels a drawing covers.
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(dpr);
    mask.fill(Qt::transparent);
    QPainter shape(&mask);
    shape.setRenderHint(QPainter::Antialiasing);
    shape.fillPath(frame, Qt::black);
    shape.end();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), mask);
    // Back to normal blending, or the sheen and border would cut the flag by their own alpha
    // instead of lying over it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    painter.fillPath(frame, Kv::raised);  // a missing flag keeps its place
  }

  QLinearGradient sheen(box.topLeft(), box.bottomRight());
  sheen.setColorAt(0.0, QColor::fromRgba(0x30FFFFFF));
  sheen.setColorAt(0.45, QColor::fromRgba(0x00FFFFFF));
  sheen.setColorAt(1.0, QColor::fromRgba(0x22000000));
  painter.fillPath(frame, sheen);
  const qreal border = 0.8;
  painter.setPen(QPen(QColor(255, 255, 255, 0x38), border));
  painter.setBrush(Qt::NoBrush);
  // A pen straddles its path, so the path moves in by half the border, 0.4, and the radius shrinks
  // with it. The stroke's outer edge then meets the frame instead of being cut off.
  const qreal inset = border / 2;
  painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset,
                          radius - inset);
  // Painting ends before the picture is copied into the cache, since a pixmap should not be shared
  // while a painter is active on it.
  painter.end();
  QPixmapCache::insert(key, picture);
  return picture;
}

}  // namespace

// Drawn large and scaled down by averaging: flags have fine detail (stars, coats of arms)
// that a direct small rendering aliases.
QImage Flag::art(const QString& path, QSize pixels) {
  constexpr int oversample = 4;
  const QString file = AssetFolder::path(path);
  // A null image makes framedFlag fill the frame with a plain colour instead.
  if (pixels.isEmpty() || !QFileInfo::exists(file)) return {};
  QSvgRenderer renderer(file);
  if (!renderer.isValid()) return {};
  const QSize large = pixels * oversample;
  QImage image(large, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QSizeF art = renderer.viewBoxF().size();
  // The larger scale covers the target, and centring crops the overflow evenly. For 60 × 40 art
  // and a 320 × 240 target the scales are 5.33 and 6; 6 gives 360 × 240, so 20 is lost on each
  // side.
  const qreal scale = std::max(large.width() / art.width(), large.height() / art.height());
  const QSizeF drawn = art * scale;
  renderer.render(&painter, QRectF(QPointF((large.width() - drawn.width()) / 2,
                                           (large.height() - drawn.height()) / 2),
                                   drawn));
  painter.end();
  return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Flag::Flag(QString path, qreal size, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _size(size) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

void Flag::setPath(const QString& path) {
  if (path == _path) return;
  _path = path;
  update();
}

QMargins Flag::shadowMargins() {
  return flagShadow.margins();
}

QRectF Flag::box() const {
  const QMargins room = shadowMargins();
  return {QPointF(room.left(), room.top()), boxSize(_size)};
}

QSize Flag::sizeHint() const {
  const QSizeF box = boxSize(_size);
  const QMargins room = shadowMargins();
  // Rounding up keeps a fractional box whole: a width of 30 makes a box 22.5 high, which gets 23
  // rows plus the shadow's room.
  return QSize(static_cast<int>(std::ceil(box.width())), static_cast<int>(std::ceil(box.height())))
      .grownBy(room);
}

void Flag::paint(QPainter& painter, const QString& path, const QRectF& box) {
  flagShadow.paint(painter, box, radiusFor(box.width()));
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  painter.drawPixmap(box.topLeft(), framedFlag(path, box.size(), dpr));
}

void Flag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, _path, box());
}

}  // namespace kivo
