#pragma once

#include "kit/animated_color.h"
#include "kit/tap.h"
#include "model/place.h"

namespace kivo {

class Glyph;
class KeyedSwitcher;
class Text;

// The chosen place on Home: its flag, the city over the country and its plan, a lock when
// the plan does not include it, and a chevron; tapping it opens the catalogue. A new place's
// flag grows in and its city cross-fades.
class LocationCard : public Tap {
  Q_OBJECT

 public:
  LocationCard(std::function<void()> onTap, QWidget* parent = nullptr);

  void setPlace(const Place& place, bool locked);
  const QString& placeId() const { return _placeId; }
  Text* city() const;
  Text* planLine() const { return _plan; }
  Glyph* lock() const { return _lock; }
  QColor fill() const { return _fill.target(); }
  QColor outline() const { return _outline.target(); }

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _restyle();

  QString _placeId;
  KeyedSwitcher* _flag;
  KeyedSwitcher* _city;
  Text* _plan;
  Glyph* _lock;
  AnimatedColor _fill;
  AnimatedColor _outline;
};

}  // namespace kivo
