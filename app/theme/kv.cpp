#include "theme/kv.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "theme/asset_folder.h"

namespace kivo {

namespace {

// Sizes are in logical pixels; QFont takes fractional sizes only in points.
qreal pointsFor(qreal pixels) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  return pixels * 72.0 / dpi;
}

QFont font(const QString& family, int weight, qreal size) {
  QFont font(family);
  font.setPointSizeF(pointsFor(size));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyle(QFont::StyleNormal);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setOverline(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace

TextStyle TextStyle::withColor(const QColor& color) const {
  TextStyle style = *this;
  style.color = color;
  return style;
}

TextStyle TextStyle::withHeight(qreal height) const {
  TextStyle style = *this;
  style.height = height;
  return style;
}

// Every weight is a face of its own in the asset folder (Qt cannot set the "wght" axis),
// so weight 500 selects the Medium face, as the axis value 500 would.
TextStyle TextStyle::withWeight(int weight) const {
  TextStyle style = *this;
  style.font.setWeight(static_cast<QFont::Weight>(weight));
  return style;
}

TextStyle TextStyle::withSpacing(qreal spacing) const {
  TextStyle style = *this;
  style.font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return style;
}

TextStyle Kv::body(qreal size) {
  return {font(QStringLiteral("Inter"), 400, size), text, {}};
}

// Tabular figures are built into the SpaceGrotesk faces of the asset folder.
TextStyle Kv::disp(int weight, qreal size) {
  return {font(QStringLiteral("SpaceGrotesk"), weight, size), ink, {}};
}

TextStyle Kv::cap(QColor color) {
  return disp(600, 10.5).withSpacing(1.6).withColor(color);
}

QColor Kv::alpha(QColor color, qreal fraction) {
  color.setAlphaF(static_cast<float>(fraction));
  return color;
}

namespace {
bool registerFonts() {
  const QDir folder(AssetFolder::path(QStringLiteral("assets/fonts")));
  const QStringList files = folder.entryList({QStringLiteral("*.ttf")}, QDir::Files);
  for (const QString& file : files) QFontDatabase::addApplicationFont(folder.filePath(file));
  return !files.isEmpty();
}
bool fontsLoaded = false;
}  // namespace

void Kv::loadFonts() {
  if (!fontsLoaded) fontsLoaded = registerFonts();
}

void Kv::reloadFonts() {
  QFontDatabase::removeAllApplicationFonts();
  fontsLoaded = registerFonts();
}

}  // namespace kivo
