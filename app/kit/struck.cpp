#include "kit/struck.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/strike_painter.h"
#include "kit/text.h"

namespace kivo {

namespace {
constexpr qreal dimming = 0.45;
}

class Struck::Line : public QWidget {
 public:
  explicit Line(const Struck& owner) : _owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.translate(overhang, 0);
    StrikePainter{_owner.progress()}.paint(painter, _owner.size());
  }

 private:
  const Struck& _owner;
};

Struck::Struck(Text* child, bool struck, QWidget* parent)
    : QWidget(parent),
      _child(child),
      _line(new Line(*this)),
      _strike(
          Motions::slow(), [this] { _apply(); }, struck ? 1.0 : 0.0) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  setSizePolicy(child->sizePolicy());
  _placeLine();
  _apply();
}

Struck::~Struck() {
  delete _line;
}

void Struck::setStruck(bool struck) {
  _strike.animateTo(struck ? 1.0 : 0.0);
}

bool Struck::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
      _placeLine();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void Struck::_placeLine() {
  if (!_line) return;
  if (_line->parentWidget() != parentWidget()) _line->setParent(parentWidget());
  _line->setGeometry(geometry().adjusted(-overhang, 0, overhang, 0));
  if (parentWidget()) _line->raise();
  _line->setVisible(parentWidget() && isVisible());
}

void Struck::_apply() {
  _child->setOpacity(1.0 - dimming * _strike.value());
  if (_line) _line->update();
}

}  // namespace kivo
