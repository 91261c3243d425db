#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "kit/animated_value.h"

namespace kivo {

// Shows one child under a key. A child with a new key replaces the shown one with a
// transition (the leaving picture runs the same transition backwards); a child with the
// same key replaces it at once. Transitions animate pictures of the two, taken once.
class KeyedSwitcher : public QWidget {
  Q_OBJECT

 public:
  enum class Entry {
    fade,     // cross-fade
    slideUp,  // fade in while rising from `amount` of the height below
    grow,     // fade in while growing from `amount` of the size
  };
  struct Transition {
    Entry entry = Entry::fade;
    qreal amount = 0;
    Motion motion = Motions::medium();
  };

  explicit KeyedSwitcher(Transition transition, QWidget* parent = nullptr);

  // Takes ownership of `child`.
  void setChild(const QString& key, QWidget* child);
  QWidget* child() const { return _child; }
  const QString& key() const { return _key; }
  bool animating() const { return _progress.running(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _paintPicture(QPainter& painter, const QPixmap& picture, double t) const;
  void _finish();

  const Transition _transition;
  QString _key;
  QPointer<QWidget> _child;
  QPixmap _leaving;
  QPixmap _entering;
  AnimatedValue _progress;  // 0 → 1 while a new child enters
};

}  // namespace kivo
