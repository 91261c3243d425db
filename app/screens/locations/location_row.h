#pragma once

#include "kit/animated_color.h"
#include "kit/tap.h"
#include "model/place.h"

namespace kivo {

// One place of the Locations list: its flag, the city over the country, and a check when it
// is the chosen place, else a FREE or PRO badge. Filled when selected or hovered.
class LocationRow : public Tap {
  Q_OBJECT

 public:
  static constexpr int rowHeight = 58;

  LocationRow(Place place, std::function<void()> onTap, QWidget* parent = nullptr);

  const Place& place() const { return _place; }
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  // The plan that includes the place: "Free" or "Pro".
  QString planWord() const;
  // The section it is read under.
  void setSection(QWidget* section) { _section = section; }
  QWidget* section() const { return _section; }

  QSize sizeHint() const override;

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override { return 14; }
  void paintEvent(QPaintEvent* event) override;

 private:
  void _restyle();

  Place _place;
  bool _selected = false;
  QWidget* _section = nullptr;
  AnimatedColor _fill;
};

}  // namespace kivo
