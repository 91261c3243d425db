#pragma once

#include <QColor>
#include <QFont>
#include <optional>

namespace kivo {

// A text style: the font, its colour and, when set, a line height as a factor of the size.
// Styles are values; the `with…` calls return changed copies.
struct TextStyle {
  QFont font;
  QColor color;
  std::optional<qreal> height;

  TextStyle withColor(const QColor& color) const;
  TextStyle withHeight(qreal height) const;
  // Weight 100 … 900.
  TextStyle withWeight(int weight) const;
  // Extra room between letters, in pixels.
  TextStyle withSpacing(qreal spacing) const;
};

// The client's theme: the palette by name and the three text styles.
class Kv {
 public:
  static inline const QColor bg = QColor::fromRgba(0xFF0D2B2A);
  static inline const QColor card = QColor::fromRgba(0xFF113433);
  static inline const QColor raised = QColor::fromRgba(0xFF17413F);
  static inline const QColor line = QColor::fromRgba(0x2BE9F2E6);
  static inline const QColor divider = QColor::fromRgba(0x14E9F2E6);
  static inline const QColor frame = QColor::fromRgba(0x33E9F2E6);
  static inline const QColor ink = QColor::fromRgba(0xFFE9F2E6);
  static inline const QColor text = QColor::fromRgba(0xFFB4CCC0);
  static inline const QColor muted = QColor::fromRgba(0xFF86A79A);
  static inline const QColor mint = QColor::fromRgba(0xFF8EE6C6);
  static inline const QColor gold = QColor::fromRgba(0xFFECD08A);
  static inline const QColor rose = QColor::fromRgba(0xFFFF6B8B);

  // Inter, weight 400, in `text`: `Kv::body(14).withWeight(500).withColor(Kv::mint)`.
  static TextStyle body(qreal size);
  // Space Grotesk with tabular figures, in `ink`.
  static TextStyle disp(int weight, qreal size);
  // Small labels in capitals: `disp` 600 at 10.5 with spacing 1.6.
  static TextStyle cap(QColor color = Kv::muted);

  // The palette entry `color` with its alpha set to `fraction` of full opacity.
  static QColor alpha(QColor color, qreal fraction);

  // Registers the font files of the asset folder with Qt; safe to call again.
  static void loadFonts();
  // Reads the system's fonts again and registers ours anew: the desktop's fonts changed.
  static void reloadFonts();
};

}  // namespace kivo
