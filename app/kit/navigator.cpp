#include "kit/navigator.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <coroutine>
#include <utility>

#include "kit/accessible_factory.h"
#include "kit/snapshot.h"
#include "theme/kv.h"

namespace kivo {

namespace {

bool holds(const QWidget* view, const QWidget* widget) {
  return widget && view && (widget == view || view->isAncestorOf(widget));
}

bool tabStop(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
         widget->isVisible();
}

// The navigator as assistive tools read it: only the route on top, as for the keyboard and the
// pointer. The screens under a sheet are not there to find until it closes.
class AccessibleNavigator : public QAccessibleWidget {
 public:
  explicit AccessibleNavigator(Navigator* navigator) : QAccessibleWidget(navigator) {}

  int childCount() const override { return static_cast<int>(_readable().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> readable = _readable();
    if (index < 0 || index >= static_cast<int>(readable.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(readable[static_cast<size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    const std::vector<QWidget*> readable = _readable();
    const auto at = std::find(readable.begin(), readable.end(), child->object());
    return at == readable.end() ? -1 : static_cast<int>(at - readable.begin());
  }

 private:
  std::vector<QWidget*> _readable() const {
    const auto& navigator = *static_cast<const Navigator*>(widget());
    std::vector<QWidget*> readable;
    for (QObject* object : navigator.children()) {
      auto* shown = qobject_cast<QWidget*>(object);
      if (!shown || shown->isWindow()) continue;
      const Route* route = navigator.routeOf(shown);
      if (!route) {
        readable.push_back(shown);
      } else if (route == navigator.top() && route->view() == shown && route->readable()) {
        readable.push_back(route->readable());
      }
    }
    return readable;
  }
};

}  // namespace

// Shows transitions above the routes and keeps the pointer from them meanwhile.
class Navigator::Cover : public QWidget {
 public:
  explicit Cover(Navigator& navigator) : QWidget(&navigator), _navigator(navigator) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    _navigator._paintCover(painter);
  }

 private:
  Navigator& _navigator;
};

Navigator::Navigator(QWidget* parent)
    : QWidget(parent),
      _progress({0, Motions::linear()},
                [this] {
                  _cover->update();
                  if (_transition.route && _progress.value() == _progress.target())
                    _endTransition();
                }),
      _cover(new Cover(*this)) {
  installAccessible<Navigator, AccessibleNavigator>();
}

Navigator::~Navigator() {
  _transition = {};
  // Top first, so that waiting callers learn in the order the routes would have closed.
  while (!_routes.empty()) _routes.pop_back();
}

Navigator* Navigator::of(const QWidget* context) {
  Navigator* root = nullptr;
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) root = navigator;
  }
  return root;
}

void Navigator::push(std::unique_ptr<Route> route, bool animate) {
  _endTransition();
  Route* entering = route.get();
  const QPixmap below = animate ? _pictureBelow() : QPixmap();
  Route* covered = top();
  if (covered) {
    // Taken away before the route is disabled, so that Qt does not pass it on by itself.
    covered->_focus = window()->focusWidget();
    if (covered->_focus) covered->_focus->clearFocus();
  }
  entering->_view = entering->makeView(*this);
  entering->_view->setGeometry(rect());
  _routes.push_back(std::move(route));
  _settle();
  // The first route leaves the keyboard to the root, which holds it for Escape.
  if (covered) _focusTop(nullptr);
  if (animate && Motions::enabled() && _routes.size() > 1) {
    _transition.below = below;
    _startTransition(entering, true, nullptr);
  }
}

namespace {

// Waits for a route to leave the stack. The waiting caller resumes on the next turn of the
// event loop, so it never runs inside the navigator's own pop.
struct Ending {
  Route& route;
  QVariant value;

  bool await_ready() const noexcept { return route.ended(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    route.onEnd([this, waiting](const QVariant& result) {
      value = result;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    });
  }
  QVariant await_resume() { return value; }
};

}  // namespace

QCoro::Task<QVariant> Navigator::pushForResult(std::unique_ptr<Route> route) {
  Route& pushed = *route;
  Ending ending{pushed, {}};
  push(std::move(route));
  co_return co_await ending;
}

Route* Navigator::routeOf(const QWidget* widget) const {
  for (const auto& route : _routes) {
    if (holds(route->view(), widget)) return route.get();
  }
  return nullptr;
}

bool Navigator::maybePop(const QVariant& value) {
  if (!canPop()) return false;
  Route* route = top();
  if (route->willPop && !route->willPop()) return false;
  pop(value);
  return true;
}

void Navigator::pop(const QVariant& value) {
  if (!canPop()) return;
  _endTransition();
  std::unique_ptr<Route> leaving = std::move(_routes.back());
  _routes.pop_back();
  Route* route = leaving.get();
  if (QWidget* held = window()->focusWidget(); holds(route->view(), held)) held->clearFocus();
  if (Motions::enabled()) {
    _transition.below = _pictureBelow();
    _startTransition(route, false, std::move(leaving));
    _settle();
    _focusTop(std::exchange(top()->_focus, nullptr));
    route->_finish(value);
  } else {
    _settle();
    _focusTop(std::exchange(top()->_focus, nullptr));
    route->_finish(value);
    // The pop may come from a control inside the route, still handling its event.
    route->view()->hide();
    route->setParent(this);
    leaving.release()->deleteLater();
  }
}

// What the routes of the stack show at rest: pages down to the first opaque one.
QPixmap Navigator::_pictureBelow() {
  QPixmap picture(size() * devicePixelRatioF());
  picture.setDevicePixelRatio(devicePixelRatioF());
  picture.fill(Kv::bg);
  std::vector<Route*> shown;
  for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
    shown.push_back(it->get());
    if ((*it)->opaque()) break;
  }
  QPainter painter(&picture);
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    QWidget* view = (*it)->view();
    Snapshot::layOut(*view);
    view->render(&painter, view->pos(), QRegion(), QWidget::DrawChildren);
  }
  return picture;
}

// At rest, routes down to the first opaque one show; the rest stay hidden. Only the top one
// takes keys and clicks.
void Navigator::_settle() {
  bool covered = false;
  for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
    QWidget* view = (*it)->view();
    view->setEnabled(it == _routes.rbegin());
    view->setVisible(!covered);
    if (!covered) view->raise();
    covered = covered || (*it)->opaque();
  }
  // Lower routes must not sit above higher ones.
  for (const auto& route : _routes) {
    if (route->view()->isVisible()) route->view()->raise();
  }
  _cover->raise();
  announce(this, QAccessible::ObjectReorder);
}

// The keyboard goes to `preferred` where it can still take it; else it stays where the top
// route put it itself (a search field on show), else it goes to the route's view.
void Navigator::_focusTop(QWidget* preferred) {
  if (preferred && preferred->isEnabled() && preferred->isVisible()) {
    preferred->setFocus(Qt::OtherFocusReason);
    return;
  }
  QWidget* view = top()->view();
  if (!holds(view, window()->focusWidget())) view->setFocus(Qt::OtherFocusReason);
}

// Tab and Backtab go round the top route's controls only.
bool Navigator::focusNextPrevChild(bool next) {
  QWidget* view = top() ? top()->view() : nullptr;
  if (!view) return QWidget::focusNextPrevChild(next);
  std::vector<QWidget*> stops;
  for (QWidget* w = view->nextInFocusChain(); w != view; w = w->nextInFocusChain()) {
    if (view->isAncestorOf(w) && tabStop(w)) stops.push_back(w);
  }
  if (stops.empty()) {
    view->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  const auto n = static_cast<std::ptrdiff_t>(stops.size());
  const std::ptrdiff_t at =
      std::find(stops.begin(), stops.end(), window()->focusWidget()) - stops.begin();
  const std::ptrdiff_t to = at == n ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  stops[static_cast<size_t>(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void Navigator::_startTransition(Route* route, bool forward, std::unique_ptr<Route> leaving) {
  const Motion motion = forward ? route->entering() : route->leaving();
  _progress.setMotion({motion.ms, Motions::linear()});
  _progress.jumpTo(forward ? 0.0 : 1.0);  // before `route` is set: this is no end
  _transition.route = route;
  _transition.forward = forward;
  _transition.moving = route->picture(&_transition.at);
  _transition.leaving = std::move(leaving);
  if (_transition.leaving) _transition.leaving->view()->hide();
  _cover->setGeometry(rect());
  _cover->raise();
  _cover->show();
  _progress.animateTo(forward ? 1.0 : 0.0);
}

void Navigator::_endTransition() {
  if (!_transition.route) return;
  std::unique_ptr<Route> leaving = std::move(_transition.leaving);
  _transition = {};
  _cover->hide();
  _settle();
  if (leaving) {
    leaving->setParent(this);
    leaving.release()->deleteLater();
  }
}

void Navigator::_paintCover(QPainter& painter) {
  painter.fillRect(rect(), Kv::bg);
  if (!_transition.route) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  _transition.route->paintTransition(painter, QRectF(rect()), _transition.below, _transition.moving,
                                     _transition.at, _progress.value(), _transition.forward);
}

void Navigator::resizeEvent(QResizeEvent*) {
  for (const auto& route : _routes) route->view()->setGeometry(rect());
  _cover->setGeometry(rect());
}

}  // namespace kivo
