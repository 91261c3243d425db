/*
 * Draws the account number as a ticket and switches its digits between shown and hidden. The owner
 * holds the shown or hidden state: a tap on the toggle only runs `onToggle`, and present() then
 * brings the boxes, the toggle's wording and the copy chip in line. `_drawn` links present() to
 * paintEvent(), so that a change of digits slides only once the current number has been painted.
 */
#include "screens/account/ticket.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "kit/card_painter.h"
#include "kit/glyph_chip.h"
#include "kit/rotated_text.h"
#include "kit/text.h"
#include "screens/account/digit_box.h"
#include "screens/number/copy_chip.h"
#include "theme/kv.h"

namespace kivo {

Ticket::Ticket(std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent),
      _toggle(new GlyphChip({QStringLiteral("Show digits"), QStringLiteral("Hide digits")})),
      _copy(new CopyChip({})) {
  _toggle->setOnTap(std::move(onToggle));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* stub = new QWidget;
  stub->setFixedWidth(stubWidth);
  auto* stubLine = new QVBoxLayout(stub);
  stubLine->setContentsMargins(0, 0, 0, 0);
  stubLine->addWidget(new RotatedText(QStringLiteral("KIVO ACCOUNT"), Kv::cap(Kv::text)), 0,
                      Qt::AlignCenter);
  row->addWidget(stub);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 16, 16, 16);
  body->setSpacing(0);
  body->addWidget(new Text(QStringLiteral("ACCOUNT NUMBER"), Kv::cap()));
  body->addSpacing(10);
  auto* boxes = new QHBoxLayout;
  boxes->setSpacing(6);
  // The reference to the pointer matters: each new box is stored in `_boxes`, where present()
  // finds it by index.
  for (DigitBox*& box : _boxes) {
    box = new DigitBox;
    boxes->addWidget(box, 1);
  }
  body->addLayout(boxes);
  body->addSpacing(14);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addWidget(_toggle);
  actions->addWidget(_copy);
  actions->addStretch(1);
  body->addLayout(actions);
  row->addLayout(body, 1);
}

void Ticket::present(const QString& number, bool showDigits) {
  // A number not drawn yet shows as it should at once, digits or not; later toggles slide.
  if (number != _number) _drawn = false;
  _number = number;
  // The key names the state and the box, not the number: toggling turns "hidden 2" into "shown 2".
  const QString key = showDigits ? QStringLiteral("shown ") : QStringLiteral("hidden ");
  for (int i = 0; i < groups; ++i) {
    // Box i takes three characters from i * 3, so box 2 of 123456789012345 shows 789.
    _boxes[i]->present(key + QString::number(i), showDigits ? number.mid(i * 3, 3) : hidden,
                       _drawn);
  }
  const QString word = showDigits ? QStringLiteral("Hide digits") : QStringLiteral("Show digits");
  _toggle->setContent(QStringLiteral("eye"), Kv::ink, word);
  _toggle->setLabel(word);
  // The copy chip gets the whole number even while the boxes show bullets.
  _copy->setNumber(number);
}

void Ticket::paintEvent(QPaintEvent*) {
  _drawn = true;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // Painted in layers: fill without outline, then the stub, then the outline alone, which the stub
  // would otherwise cover.
  CardPainter{Kv::card, Qt::transparent, radius}.paint(painter, box);
  // The stub, clipped to the card's rounded corners.
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  painter.save();
  painter.setClipPath(shape);
  painter.fillRect(QRectF(0, 0, stubWidth, box.height()), Kv::raised);
  painter.restore();
  CardPainter{Qt::transparent, Kv::line, radius}.paint(painter, box);
}

}  // namespace kivo
