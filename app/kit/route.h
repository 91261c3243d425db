#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "kit/motion.h"

class QPainter;
class QWidget;

namespace kivo {

// One entry of a navigator's stack: a screen or a sheet. The route makes the widget the
// navigator shows for it and says how it enters and leaves.
class Route : public QObject {
  Q_OBJECT

 public:
  ~Route() override;

  // A polite pop asks this first; answering false keeps the route.
  std::function<bool()> willPop;

  QWidget* view() const { return _view; }
  // What assistive tools read of this route in its view's place: the view, or the part of it
  // that stands for the whole.
  virtual QWidget* readable() const { return _view; }
  bool ended() const { return _finished; }
  // Runs `callback` once, with the value, when the route leaves the stack.
  void onEnd(std::function<void(const QVariant&)> callback) { _onFinished = std::move(callback); }
  // Whether it hides everything under it once in place.
  virtual bool opaque() const = 0;
  virtual Motion entering() const = 0;
  virtual Motion leaving() const = 0;

 signals:
  // The route left the stack with `value` (invalid when closed without one).
  void finished(const QVariant& value);

 protected:
  friend class Navigator;

  // Makes the widget shown for this route, a child of `navigator` filling it.
  virtual QWidget* makeView(QWidget& navigator) = 0;
  // The picture that moves in transitions, and where it sits in the navigator.
  virtual QPixmap picture(QPointF* at);
  // Paints one frame of the transition at `t` (0 out, 1 in place); `below` shows the routes
  // under this one, `moving` this route's picture at `at`.
  virtual void paintTransition(QPainter& painter, const QRectF& area, const QPixmap& below,
                               const QPixmap& moving, QPointF at, double t, bool forward) const = 0;

 private:
  void _finish(const QVariant& value);

  QPointer<QWidget> _view;
  QPointer<QWidget> _focus;  // where the keyboard was when a route covered this one
  bool _finished = false;
  std::function<void(const QVariant&)> _onFinished;  // the caller that waits for it
};

}  // namespace kivo
