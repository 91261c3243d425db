#pragma once

#include "kit/animated_color.h"
#include "kit/tap.h"

namespace kivo {

// One billing cycle of the Pro offer: its name, the price a month and a note. The selected
// card is tinted gold; the change takes 420 ms.
class CycleCard : public Tap {
  Q_OBJECT

 public:
  CycleCard(QString name, QString price, QString note, std::function<void()> onTap,
            QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool selected() const { return _selected; }
  const QString& name() const { return _name; }
  // The price a month and the note, as the card shows them under its name.
  QString details() const;

  QSize sizeHint() const override;

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override { return 16; }
  void paintEvent(QPaintEvent* event) override;

 private:
  void _restyle();

  QString _name;
  QString _price;
  QString _note;
  bool _selected = false;
  AnimatedColor _fill;
  AnimatedColor _outline;
  AnimatedColor _nameColor;
  AnimatedValue _outlineWidth;
};

}  // namespace kivo
