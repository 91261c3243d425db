/*
 * Moves a row of flags to the left by turning the time shown so far into a position between 0 and
 * 1. The ticker updates that position and asks for a repaint; paintEvent places each flag through
 * leftOf(). Showing and hiding the widget start and stop the ticker.
 */
#include "screens/pro/flag_strip.h"

#include <QPainter>
#include <QSet>

#include "data/locations.h"
#include "kit/flag.h"

namespace kivo {

FlagStrip::FlagStrip(QWidget* parent)
    : QWidget(parent), _ticker([this](std::chrono::milliseconds elapsed) {
        _moved = _movedBefore + elapsed;
        // The remainder wraps the time into one cycle: 50000 ms leaves 10000, which gives 0.25.
        _value = static_cast<double>(_moved.count() % cycleMs) / cycleMs;
        update();
      }) {
  setFixedHeight(bandHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

const std::vector<Place>& FlagStrip::flags() {
  // Built at the first call and kept, so later calls, one for each flag drawn among them, cost no
  // new search.
  static const std::vector<Place> list = [] {
    std::vector<Place> found;
    QSet<QString> codes;
    for (const Place& place : places()) {
      // A country with both free and Pro places still gets in, through its first Pro place.
      if (place.free || codes.contains(place.code)) continue;
      codes.insert(place.code);
      found.push_back(place);
    }
    return found;
  }();
  return list;
}

double FlagStrip::leftOf(int i, double v) {
  const auto n = static_cast<double>(flags().size());
  // With 10 flags a full cycle is 380 pixels: at v = 0.5 flag 0 lies at -190 and flag 10, its
  // copy, at 190. As v nears 1 the copy nears 0, where flag 0 starts the next cycle.
  return i * pitch - n * pitch * v;
}

QSize FlagStrip::sizeHint() const {
  return {pitch * 10, bandHeight};
}

void FlagStrip::showEvent(QShowEvent*) {
  _ticker.start();
}

// Shown again (the window back from the tray), the strip goes on from where it stopped.
void FlagStrip::hideEvent(QHideEvent*) {
  _ticker.stop();
  // Keeps the time reached so far as the base to which the next showing adds its own.
  _movedBefore = _moved;
}

void FlagStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const std::vector<Place>& list = flags();
  const int n = static_cast<int>(list.size());
  const QSizeF box = Flag::boxSize(flagSize);
  for (int i = 0; i < 2 * n; ++i) {
    const double left = leftOf(i, _value);
    if (left + pitch < 0 || left > width()) continue;  // only what shows costs a draw
    const Place& place = list[static_cast<size_t>(i % n)];
    Flag::paint(painter,
                QStringLiteral("assets/flags/") + place.code.toLower() + QStringLiteral(".svg"),
                QRectF(QPointF(left, 1), box));
  }
}

}  // namespace kivo
