#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "kit/animated_value.h"
#include "kit/route.h"

namespace kivo {

// A stack of routes (screens and sheets) with animated transitions between them. Pages
// under the top stay alive (and keep their state) but hidden; transitions animate
// pictures of the routes, taken once, on a cover above them. Only the top route takes
// input: the keyboard moves into it on push, Tab cycles inside it, and on pop the keyboard
// goes back where it was in the route below.
class Navigator : public QWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The root navigator around `context` (the outermost one), or none.
  static Navigator* of(const QWidget* context);

  void push(std::unique_ptr<Route> route, bool animate = true);
  // Pushes and completes with the value the route is popped with.
  QCoro::Task<QVariant> pushForResult(std::unique_ptr<Route> route);

  bool canPop() const { return _routes.size() > 1; }
  // The polite pop: the top route may refuse. Returns whether it popped.
  bool maybePop(const QVariant& value = {});
  // Pops the top route (never the first) with `value`.
  void pop(const QVariant& value = {});

  int depth() const { return static_cast<int>(_routes.size()); }
  Route* top() const { return _routes.empty() ? nullptr : _routes.back().get(); }
  // The route on the stack whose view holds `widget`, or none.
  Route* routeOf(const QWidget* widget) const;
  bool transitioning() const { return _transition.route != nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  class Cover;
  struct Transition {
    Route* route = nullptr;
    bool forward = true;
    QPixmap below;
    QPixmap moving;
    QPointF at;
    std::unique_ptr<Route> leaving;  // a popped route, kept until it has left
  };

  QPixmap _pictureBelow();
  void _settle();
  void _focusTop(QWidget* preferred);
  void _startTransition(Route* route, bool forward, std::unique_ptr<Route> leaving);
  void _endTransition();
  void _paintCover(QPainter& painter);

  std::vector<std::unique_ptr<Route>> _routes;
  Transition _transition;
  AnimatedValue _progress;  // linear; each route curves it
  Cover* _cover;
};

}  // namespace kivo
