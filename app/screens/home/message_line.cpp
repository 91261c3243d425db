/*
 * Shows a short message in a box of fixed height, on at most two centred lines. setText() stores
 * the words and asks for a repaint; lines() works out the breaks afresh from the current width
 * each time, so a resize needs no stored layout to be renewed. paintEvent() draws exactly what
 * lines() returns.
 */
#include "screens/home/message_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr int maxLines = 2;

TextStyle messageStyle() {
  return Kv::disp(500, 11).withColor(Kv::gold);
}
}  // namespace

MessageLine::MessageLine(QWidget* parent) : QWidget(parent) {
  installAccessible<MessageLine,
                    AccessibleWords<MessageLine, QAccessible::StaticText, &MessageLine::text>>();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(boxHeight);
  // The ignored width keeps a long message from widening the window; the text is fitted to the
  // width it is given.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void MessageLine::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  update();
  announce(this, QAccessible::NameChanged);
}

QColor MessageLine::color() const {
  return messageStyle().color;
}

QStringList MessageLine::lines() const {
  if (_text.isEmpty()) return {};
  const QFont font = messageStyle().font;
  QTextLayout layout(_text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  int next = 0;
  // With `maxLines` at 2 the loop keeps one wrapped line, and `next` marks where the remainder
  // starts. A text that fits on one line leaves no remainder and gives a single entry.
  for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines - 1;
       line = layout.createLine()) {
    line.setLineWidth(width());
    lines << _text.mid(line.textStart(), line.textLength()).trimmed();
    next = line.textStart() + line.textLength();
  }
  layout.endLayout();
  // The last line takes what is left, cut where it does not fit.
  const QString rest = _text.mid(next).trimmed();
  if (!rest.isEmpty()) lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width());
  return lines;
}

void MessageLine::paintEvent(QPaintEvent*) {
  const QStringList shown = lines();
  if (shown.isEmpty()) return;
  QPainter painter(this);
  const TextStyle style = messageStyle();
  painter.setFont(style.font);
  painter.setPen(style.color);
  const qreal lineHeight = QFontMetricsF(style.font).height();
  // Centres the block as a whole: at a line height of 14, two lines start at (30 - 28) / 2 = 1 and
  // a single one at 8.
  qreal top = (height() - lineHeight * shown.size()) / 2;
  for (const QString& line : shown) {
    painter.drawText(QRectF(0, top, width(), lineHeight), Qt::AlignCenter, line);
    top += lineHeight;
  }
}

}  // namespace kivo
