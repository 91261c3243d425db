/*
 * Draws the window's frame and keeps the screens of one navigator inside it. A resize or a new
 * pixel ratio runs _buildFrame, which renews the cached frame picture and makes four small corner
 * images from it. paintEvent lays that picture beneath the screens, while the corner widgets above
 * them clear what the screens paint outside the curve. Escape goes to the navigator while it has
 * something to pop, else to the onHide hook.
 */
#include "screens/kivo_app.h"

#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/shadow.h"
#include "kit/window_hooks.h"
#include "screens/home.h"
#include "theme/kv.h"

namespace kivo {

namespace {
const Shadow frameShadow{QColor::fromRgba(0x55000000), QPointF(0, 1), 7};
// Must not be less than clipRadius, or part of the curve would lie outside the corner squares and
// stay unclipped.
constexpr int cornerSide = 19;  // the clip's corner radius, in whole pixels

// Used for both the fill and the corner cut, so that the two follow the same curve.
QPainterPath clipPath(const QRectF& content) {
  QPainterPath path;
  path.addRoundedRect(content, KivoApp::clipRadius, KivoApp::clipRadius);
  return path;
}
}  // namespace

// One corner of the content, above the screens: it makes what lies outside the clip's curve
// transparent again and puts the frame back there, with soft edges.
class KivoApp::Corner : public QWidget {
 public:
  explicit Corner(KivoApp& app) : QWidget(&app) { setAttribute(Qt::WA_TransparentForMouseEvents); }

  // `outside` is the coverage of the area outside the curve; `frame` the frame there.
  void prepare(QImage outside, QImage frame) {
    _outside = std::move(outside);
    _frame = std::move(frame);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Takes away what is already painted in proportion to the coverage: a pixel half outside the
    // curve keeps half of the screen's colour, and the frame part drawn next fills the other half.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(0, 0, _outside);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, _frame);
  }

 private:
  QImage _outside;
  QImage _frame;
};

KivoApp::KivoApp(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _nav(new Navigator(this)) {
  Kv::loadFonts();
  // Keeps Qt from filling the background, so that the margin around the frame stays transparent.
  setAttribute(Qt::WA_TranslucentBackground);
  setFont(Kv::body(14).font);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Kv::bg);
  colours.setColor(QPalette::WindowText, Kv::text);
  colours.setColor(QPalette::Text, Kv::text);
  setPalette(colours);
  setWindowTitle(QStringLiteral("Kivo"));
  if (parent) parent->window()->setWindowTitle(QStringLiteral("Kivo"));

  // Escape works before anything was clicked, and every key repeat counts.
  setFocusPolicy(Qt::StrongFocus);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  escape->setAutoRepeat(true);
  connect(escape, &QShortcut::activated, this, &KivoApp::_escape);

  // The array holds no valid pointers before this line, and _buildFrame uses all four unchecked.
  // As children of the root they are deleted with it.
  for (Corner*& corner : _corners) corner = new Corner(*this);
  _nav->push(slide(new Home(_engine)), false);
}

KivoApp::~KivoApp() = default;

// The window must not have a layout yet, as Qt allows a widget only one. The window owns both the
// layout and the root.
KivoApp* KivoApp::fill(QWidget& window, Engine& engine) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* root = new KivoApp(engine, &window);
  layout->addWidget(root);
  return root;
}

// The extra pixel leaves room for the outline: a root of 400 × 600 gives a content of 382 × 582 at
// (9, 9).
QRect KivoApp::contentRect() const {
  return rect().adjusted(margin + 1, margin + 1, -margin - 1, -margin - 1);
}

void KivoApp::reloadFonts() {
  Kv::reloadFonts();
  setFont(Kv::body(14).font);
  for (QWidget* widget : findChildren<QWidget*>()) {
    // Tells the layouts that the size hints may have changed; a repaint alone would keep the old
    // sizes.
    widget->updateGeometry();
    widget->update();
  }
  update();
}

void KivoApp::_escape() {
  if (_nav->canPop()) {
    _nav->maybePop();
    return;
  }
  callHook(onHide);
}

// Escape works before anything was clicked; a field or control that held the keyboard
// before the window hid keeps it.
void KivoApp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWidget* held = window()->focusWidget();
  // Without a focus widget isAncestorOf gives false, so the root takes the focus then too.
  if (held != this && !isAncestorOf(held)) setFocus(Qt::ActiveWindowFocusReason);
}

bool KivoApp::event(QEvent* event) {
  // A screen of another scale: the frame is drawn again at its pixel ratio.
  if (event->type() == QEvent::ScreenChangeInternal && frameRatio() != devicePixelRatioF())
    _buildFrame();
  return QWidget::event(event);
}

void KivoApp::resizeEvent(QResizeEvent*) {
  // The navigator is in no layout, so its place is set by hand.
  _nav->setGeometry(contentRect());
  _buildFrame();
}

qreal KivoApp::frameRatio() const {
  return _framePicture.devicePixelRatio();
}

void KivoApp::_buildFrame() {
  const QRect content = contentRect();
  // Drops the cached picture first; otherwise _frame() would return the one made for the old size
  // or ratio.
  _framePicture = {};

  // Each corner takes the frame's picture where the clip's curve leaves the square.
  const qreal dpr = devicePixelRatioF();
  const QPainterPath inside = clipPath(content);
  const QPixmap& frame = _frame();
  // QRect::right() is the last pixel inside, hence the + 1: a content from 9 with width 382 has
  // right() 390, and its right squares start at 391 - 19 = 372.
  const std::array<QPoint, 4> origins{
      content.topLeft(), QPoint(content.right() + 1 - cornerSide, content.top()),
      QPoint(content.left(), content.bottom() + 1 - cornerSide),
      content.bottomRight() + QPoint(1, 1) - QPoint(cornerSide, cornerSide)};
  for (int i = 0; i < 4; ++i) {
    const QRect area(origins[i], QSize(cornerSide, cornerSide));
    QImage outside(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    outside.setDevicePixelRatio(dpr);
    outside.fill(Qt::black);
    QPainter cut(&outside);
    cut.setRenderHint(QPainter::Antialiasing);
    // The image starts opaque and the inside of the curve is erased, which leaves full coverage
    // outside and partial coverage along the edge.
    cut.setCompositionMode(QPainter::CompositionMode_Clear);
    cut.translate(-area.topLeft());
    cut.fillPath(inside, Qt::black);
    cut.end();

    QImage framePart(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    framePart.setDevicePixelRatio(dpr);
    framePart.fill(Qt::transparent);
    QPainter copy(&framePart);
    // The source rectangle counts in the picture's device pixels, so the logical area is
    // multiplied by the ratio.
    copy.drawPixmap(QPointF(0, 0), frame, QRectF(QPointF(area.topLeft()) * dpr, area.size() * dpr));
    // Keeps the frame only where `outside` has coverage, so that the corner never paints over the
    // screen inside the curve.
    copy.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    copy.drawImage(0, 0, outside);
    copy.end();

    _corners[i]->setGeometry(area);
    _corners[i]->prepare(std::move(outside), std::move(framePart));
    // A corner below the navigator would be painted over by the screens.
    _corners[i]->raise();
  }
  update();
}

// Made on first use and kept until _buildFrame clears it, so ordinary repaints only copy the
// picture.
const QPixmap& KivoApp::_frame() {
  if (!_framePicture.isNull()) return _framePicture;
  const qreal dpr = devicePixelRatioF();
  _framePicture = QPixmap(size() * dpr);
  _framePicture.setDevicePixelRatio(dpr);
  _framePicture.fill(Qt::transparent);
  QPainter painter(&_framePicture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
  // The order matters: the fill covers the shadow's inner part, and the outline goes on top.
  frameShadow.paint(painter, box, radius);
  painter.fillPath(clipPath(contentRect()), Kv::bg);
  painter.setPen(QPen(Kv::frame, 1.0));
  painter.setBrush(Qt::NoBrush);
  // A 1 px pen is centred on its path; half a pixel inward it fills exactly the ring between the
  // margin and the content.
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  return _framePicture;
}

void KivoApp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, _frame());
}

}  // namespace kivo
