/*
 * Draws icons by building a small SVG document for a name and colour, rendering it with Qt and
 * keeping the result in the application-wide pixmap cache. The static paint is the one drawing
 * path: the widget calls it with its own name and colour, and other controls call it directly.
 * Shapes come from a table, except the gear, whose outline is computed.
 */
#include "kit/glyph.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"

namespace kivo {

namespace {

// Icon bodies on a 24 × 24 grid, built on the first call. They name no colour or stroke width,
// because document() sets both on the root element; a new icon has to do the same to take the
// requested colour.
const QHash<QString, QString>& iconTable() {
  static const QHash<QString, QString> table{
      {QStringLiteral("user"),
       QStringLiteral(
           R"(<circle cx="12" cy="8.2" r="3.7"/><path d="M4.6 20.3a7.4 7.4 0 0 1 14.8 0"/>)")},
      {QStringLiteral("tray"),
       QStringLiteral(
           R"(<path d="M12 4.2v9.6M7.8 9.8 12 14l4.2-4.2"/>)"
           R"(<path d="M4.5 15.5v2.3a1.7 1.7 0 0 0 1.7 1.7h11.6a1.7 1.7 0 0 0 1.7-1.7v-2.3"/>)")},
      {QStringLiteral("ticket"),
       QStringLiteral(
           R"(<path d="M3.5 8.5a2 2 0 0 1 2-2h13a2 2 0 0 1 2 2v1.6a1.9 1.9 0 0 0 0 3.8v1.6a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2v-1.6a1.9 1.9 0 0 0 0-3.8z"/>)"
           R"(<path d="M9.5 7v10" stroke-dasharray="1.6 2.2"/>)")},
      {QStringLiteral("back"), QStringLiteral(R"(<path d="M14.5 5.5 8 12l6.5 6.5"/>)")},
      {QStringLiteral("chev"), QStringLiteral(R"(<path d="M9.5 5.5 16 12l-6.5 6.5"/>)")},
      {QStringLiteral("check"), QStringLiteral(R"(<path d="M5 12.5 10 17.5 19 7"/>)")},
      {QStringLiteral("search"),
       QStringLiteral(R"(<circle cx="11" cy="11" r="6.2"/><path d="M16 16l4.2 4.2"/>)")},
      {QStringLiteral("lock"),
       QStringLiteral(R"(<rect x="5.5" y="10.5" width="13" height="9.5" rx="2.2"/>)"
                      R"(<path d="M8.5 10.5V8a3.5 3.5 0 0 1 7 0v2.5"/>)")},
      {QStringLiteral("copy"),
       QStringLiteral(
           R"(<rect x="8.5" y="8.5" width="11" height="11" rx="2.2"/>)"
           R"(<path d="M15.5 8.5V6.7a2.2 2.2 0 0 0-2.2-2.2H6.7a2.2 2.2 0 0 0-2.2 2.2v6.6a2.2 2.2 0 0 0 2.2 2.2h1.8"/>)")},
      {QStringLiteral("eye"),
       QStringLiteral(
           R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/>)"
           R"(<circle cx="12" cy="12" r="2.8"/>)")},
      {QStringLiteral("close"), QStringLiteral(R"(<path d="M6 6l12 12M18 6 6 18"/>)")},
  };
  return table;
}

}  // namespace

QString _hex(const QColor& color) {
  // QRgb holds alpha in its top byte; the mask clears it, so at most six digits remain and zeros
  // fill the rest: (0, 10, 255) gives #000aff.
  return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

const QString& _gearPath() {
  static const QString body = [] {
    QStringList points;
    for (int i = 0; i < 8; ++i) {
      // One tooth every 45 degrees, each made of four points: root, tip, tip, root. The first
      // point, at angle -0.3 and radius 7.3, comes out as "18.9740 9.8427".
      const double a = i * M_PI / 4;
      for (const auto& [angle, radius] :
           {std::pair{a - 0.3, 7.3}, {a - 0.17, 9.7}, {a + 0.17, 9.7}, {a + 0.3, 7.3}}) {
        // QString::number ignores the user's locale, so the decimal mark is a point, as SVG needs.
        points << QString::number(12 + radius * std::cos(angle), 'f', 4) + QLatin1Char(' ') +
                      QString::number(12 + radius * std::sin(angle), 'f', 4);
      }
    }
    return QStringLiteral(R"(<path d="M%1 Z"/><circle cx="12" cy="12" r="3.1"/>)")
        .arg(points.join(QStringLiteral(" L")));
  }();
  return body;
}

Glyph::Glyph(QString name, qreal size, QColor color, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _size(size), _color(color) {
  installAccessible<Glyph, AccessibleWords<Glyph, QAccessible::Graphic, &Glyph::spoken>>();
  // Clicks pass through to the widget below, so an icon lying on a button does not block it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

void Glyph::setName(const QString& name) {
  if (name == _name) return;
  _name = name;
  update();
}

void Glyph::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  update();
}

QSize Glyph::sizeHint() const {
  const int side = static_cast<int>(std::ceil(_size));
  return {side, side};
}

QString Glyph::document(const QString& name, const QColor& color) {
  // An unknown name gives an empty body, so the document stays valid and draws nothing.
  const QString body = name == QStringLiteral("gear") ? _gearPath() : iconTable().value(name);
  return QStringLiteral(
             R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
             R"(stroke="%1" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)"
             R"(%2</svg>)")
      .arg(_hex(color), body);
}

void Glyph::paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
  const qreal side = std::min(box.width(), box.height());
  if (side <= 0) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Rounded up to whole pixels: a side of 15 at a ratio of 1.5 is 22.5, so the picture gets 23.
  const int pixels = static_cast<int>(std::ceil(side * dpr));
  // The key ignores alpha just as _hex does, so colours that differ only in alpha share one opaque
  // picture.
  const QString key =
      QStringLiteral("glyph %1 %2 %3").arg(name).arg(color.rgb(), 0, 16).arg(pixels);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(pixels, pixels);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(document(name, color).toUtf8());
    QPainter inner(&picture);
    renderer.render(&inner, QRectF(0, 0, pixels, pixels));
    inner.end();
    QPixmapCache::insert(key, picture);
  }
  // The ratio comes from the rounded pixel count, 23 / 15 in the example above, so the picture is
  // drawn exactly `side` wide. It is set on each draw because one cached picture can serve several
  // sizes: 30 pixels fit a side of 30 at ratio 1 and a side of 15 at ratio 2.
  picture.setDevicePixelRatio(pixels / side);
  painter.drawPixmap(QPointF(box.center().x() - side / 2, box.center().y() - side / 2), picture);
}

void Glyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, _name, QRectF(rect()), _color);
}

}  // namespace kivo
