/*
 * Paints a hidden text and the line across it, both driven by one animated value. `setStruck` only
 * moves the target; each step of the animation runs `_apply`, which dims the child and repaints.
 * The child's `changed` signal comes back here, since a hidden widget can't ask for space or
 * repaints itself. Assistive tools get the child's words and the strike through the accessible
 * class.
 */
#include "kit/struck.h"

#include <QPainter>
#include <algorithm>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"
#include "kit/strike_painter.h"
#include "kit/text.h"

namespace kivo {

namespace {
// The share of opacity lost when fully struck: 1 - 0.45 leaves the text at 0.55.
constexpr qreal dimming = 0.45;

// Its words as static text that a reader can go through letter by letter (an address), the
// line-through among its text attributes.
class AccessibleStruck : public AccessibleWords<Struck, QAccessible::StaticText, &Struck::spoken>,
                         public QAccessibleTextInterface {
 public:
  using AccessibleWords::AccessibleWords;

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the text interface is a second base, at another address than the
    // object's first one.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return AccessibleWords::interface_cast(type);
  }

  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    // The whole text is one run. An offset outside it, the end included, gives an empty range:
    // with 5 characters, offset 5 gives 5 to 5.
    if (offset < 0 || offset >= *end) *start = *end = offset;
    return control().struck() ? QStringLiteral("text-line-through-type:single;") : QString();
  }
  QString text(int start, int end) const override {
    // A length of -1 would make `mid` return all the rest, so a reversed range is clamped to an
    // empty one.
    return words().mid(start, std::max(0, end - start));
  }
  using AccessibleWords::text;
  int characterCount() const override { return static_cast<int>(words().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  int selectionCount() const override { return 0; }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  void scrollToSubstring(int, int) override {}

 private:
  QString words() const { return control().spoken(); }
};

}  // namespace

Struck::Struck(Text* child, bool struck, QWidget* parent)
    : QWidget(parent),
      _child(child),
      _strike(
          Motions::slow(), [this] { _apply(); }, struck ? 1.0 : 0.0) {
  installAccessible<Struck, AccessibleStruck>();
  _child->setParent(this);
  // Hidden explicitly, so that showing this control doesn't show the child too and draw the text
  // twice.
  _child->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(child->sizePolicy());
  connect(_child, &Text::changed, this, [this] {
    updateGeometry();
    update();
  });
  // Its child is never shown, so its words are this control's.
  connect(_child, &Text::changed, this, [this, words = _child->spoken()]() mutable {
    // `changed` also fires for colour and for each dimming step, so the words are compared with
    // the last ones to announce only a new name.
    if (_child->spoken() == words) return;
    words = _child->spoken();
    announce(this, QAccessible::NameChanged);
  });
  // Gives the child its opacity for the starting value, so a text created struck is dimmed from
  // its first paint.
  _apply();
}

void Struck::setStruck(bool struck) {
  _strike.animateTo(struck ? 1.0 : 0.0);
}

QString Struck::spoken() const {
  return _child->spoken();
}

// A control 108 wide has its text from x = 4, 100 wide; the size hints add the same 8 pixels.
QRectF Struck::textBox() const {
  return QRectF(rect()).adjusted(overhang, 0, -overhang, 0);
}

QSize Struck::sizeHint() const {
  return _child->sizeHint() + QSize(2 * overhang, 0);
}

QSize Struck::minimumSizeHint() const {
  return _child->minimumSizeHint() + QSize(2 * overhang, 0);
}

void Struck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box = textBox();
  _child->paintText(painter, box);
  // `paintText` takes a box in the control's coordinates, but the strike gets only a size, so the
  // origin must first move to the text's corner.
  painter.translate(box.topLeft());
  StrikePainter{progress()}.paint(painter, box.size());
}

void Struck::_apply() {
  _child->setOpacity(1.0 - dimming * _strike.value());
  update();
}

}  // namespace kivo
