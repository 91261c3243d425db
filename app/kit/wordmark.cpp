/*
 * Draws the logo from an SVG text built in code, at a height fixed when the widget is made. The
 * constructor takes its size from sizeHint(), and paintEvent() renders document() once per
 * background colour and pixel size, keeping the picture in the application's pixmap cache so that
 * later paints only copy it.
 */
#include "kit/wordmark.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"
#include "kit/glyph.h"
#include "theme/kv.h"

namespace kivo {

namespace {
// Must match the viewBox in document(): sizeHint() takes its proportions from these, and the
// renderer keeps the drawing's own, so a difference would leave empty margins.
constexpr qreal viewWidth = 101;
constexpr qreal viewHeight = 44;
}  // namespace

Wordmark::Wordmark(qreal size, QColor background, QWidget* parent)
    : QWidget(parent), _size(size), _background(background) {
  installAccessible<Wordmark,
                    AccessibleWords<Wordmark, QAccessible::Graphic, &QWidget::accessibleName>>();
  setAccessibleName(QStringLiteral("Kivo"));
  setFixedSize(sizeHint());
}

QSize Wordmark::sizeHint() const {
  // Rounded up so that the drawing fits: a height of 22 gives 22 * 101 / 44 = 50.5, hence 51 by
  // 22.
  return {static_cast<int>(std::ceil(_size * viewWidth / viewHeight)),
          static_cast<int>(std::ceil(_size))};
}

// Letters on the baseline y = 32 with the x-height from y = 8: "k" is a filled outline; "i",
// "v" and "o" are strokes; the slash is cut into the "o" by a wider stroke in the background.
QString Wordmark::document(const QColor& background) {
  // The order of the shapes matters: the 8.6 wide background stroke covers part of the "o", then
  // the 4.4 wide slash goes on top, leaving (8.6 - 4.4) / 2 = 2.1 units of gap on each side. The
  // dot of the "i" is a 0.1 long stroke that its round caps turn into a disc.
  return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 -2 101 44">)"
                        R"(<polygon fill="%1" points="0 0 4.6 0 4.6 18.6 14.2 8 20.2 8 9.8 19.3 )"
                        R"(20.8 32 14.8 32 6.7 22.4 4.6 24.6 4.6 32 0 32"/>)"
                        R"(<g fill="none" stroke="%1" stroke-width="4.4" stroke-linecap="round" )"
                        R"(stroke-linejoin="round">)"
                        R"(<path d="M31 10.2V29.8M31 2.2v0.1"/>)"
                        R"(<path d="M40.5 10.2 52.5 29.8 64.5 10.2"/>)"
                        R"(<circle cx="87.5" cy="20" r="9.8"/></g>)"
                        R"(<path d="M77.34 33 97.66 7" stroke="%2" stroke-width="8.6"/>)"
                        R"(<path d="M77.34 33 97.66 7" stroke="%3" stroke-width="4.4"/>)"
                        R"(</svg>)")
      .arg(_hex(Kv::ink), _hex(background), _hex(Kv::rose));
}

void Wordmark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal dpr = devicePixelRatioF();
  const QString key = QStringLiteral("wordmark %1 %2x%3")
                          .arg(_background.rgb(), 0, 16)
                          .arg(width() * dpr)
                          .arg(height() * dpr);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(size() * dpr);
    picture.fill(Qt::transparent);
    QPainter inner(&picture);
    inner.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(document(_background).toUtf8());
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&inner, QRectF(QPointF(0, 0), QSizeF(size()) * dpr));
    // Painting must end before the pixmap is shared with the cache.
    inner.end();
    QPixmapCache::insert(key, picture);
  }
  // The picture is rendered in device pixels, and the cached copy keeps ratio 1, so this is needed
  // after a cache hit too. At ratio 2 a 51 by 22 widget has a 102 by 44 picture, which this maps
  // back to 51 by 22.
  picture.setDevicePixelRatio(dpr);
  painter.drawPixmap(0, 0, picture);
}

}  // namespace kivo
