/*
 * Sets a muted label and a right-aligned value side by side and paints a one-pixel rule along the
 * bottom.
 */
#include "screens/account/plan_line.h"

#include <QHBoxLayout>
#include <QPainter>

#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

PlanLine::PlanLine(const QString& label, QWidget* parent)
    : QWidget(parent),
      _label(new Text(label, Kv::disp(500, 13).withColor(Kv::muted))),
      _value(new Text({}, Kv::disp(500, 13.5))) {
  _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 11, 2, 12);
  row->setSpacing(12);
  row->addWidget(_label);
  // The stretch gives the value the spare width, which lets its right alignment reach the far end.
  row->addWidget(_value, 1);
}

void PlanLine::setValue(const QString& value) {
  _value->setText(value);
}

void PlanLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - 1, width(), 1), Kv::line);
}

}  // namespace kivo
