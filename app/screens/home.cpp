#include "screens/home.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "globe/globe.h"
#include "kit/big_button.h"
#include "kit/icon_btn.h"
#include "kit/move_area.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/text.h"
#include "screens/locations.h"
#include "screens/pro_sheet.h"
#include "screens/settings.h"
#include "theme/kv.h"
#include "ui/window_hooks.h"
#include "ui/wordmark.h"

namespace kivo {

namespace {
QString statusText(Phase phase) {
  switch (phase) {
    case Phase::off:
      return QStringLiteral("NOT PROTECTED");
    case Phase::connecting:
      return QStringLiteral("CONNECTING");
    case Phase::checking:
      return QStringLiteral("CHECKING THE TUNNEL");
    case Phase::on:
      return QStringLiteral("PROTECTED");
    case Phase::disconnecting:
      return QStringLiteral("DISCONNECTING");
  }
  return {};
}
}  // namespace

Home::Home(Engine& engine, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _status(new Text({}, Kv::cap(Kv::text))),
      _place(new Text({}, Kv::disp(600, 15.5))),
      _button(new BigButton({}, {}, true, Kv::ink)),
      _globe(new Globe(engine, this)) {
  // The globe lies behind everything else on the screen.
  _globe->lower();
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(new Wordmark(21, Kv::bg));
  top->addWidget(new MoveArea, 1);
  // Until the real Home lands: ways to the screens.
  top->addWidget(new IconBtn(
      QStringLiteral("search"), [this] { _open(new Locations(_engine)); },
      QStringLiteral("Choose a location"), true));
  top->addWidget(new IconBtn(
      QStringLiteral("ticket"), [this] { showPro(this, _engine); }, QStringLiteral("Get Pro"),
      true));
  top->addWidget(new IconBtn(
      QStringLiteral("gear"), [this] { _open(new Settings(_engine)); }, QStringLiteral("Settings"),
      true));
  top->addWidget(new IconBtn(
      QStringLiteral("tray"), [] { callHook(onHide); }, QStringLiteral("Hide to the tray"), true));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 18);
  column->setSpacing(12);
  column->addLayout(top);
  column->addStretch(1);
  column->addWidget(_status);
  column->addWidget(_place);
  column->addSpacing(8);
  column->addWidget(_button);

  _listener = _engine.addListener([this] { _sync(); });
  _sync();
}

void Home::_open(QWidget* screen) {
  if (Navigator* navigator = Navigator::of(this)) {
    navigator->push(slide(screen));
  } else {
    delete screen;
  }
}

void Home::resizeEvent(QResizeEvent*) {
  _globe->setGeometry(rect());
}

Home::~Home() {
  _engine.removeListener(_listener);
}

void Home::_sync() {
  const Phase phase = _engine.phase();
  _status->setText(statusText(phase));
  _status->setColor(phase == Phase::on ? Kv::mint : Kv::text);
  _place->setText(_engine.place().city + QStringLiteral(", ") + _engine.place().country);
  switch (phase) {
    case Phase::off:
      _button->set(
          QStringLiteral("Connect"), [this] { _engine.connect(); }, true, Kv::ink);
      break;
    case Phase::connecting:
    case Phase::checking:
      _button->set(
          QStringLiteral("Cancel"), [this] { _engine.disconnect(); }, false, Kv::rose);
      break;
    case Phase::on:
      _button->set(
          QStringLiteral("Disconnect"), [this] { _engine.disconnect(); }, false, Kv::rose);
      break;
    case Phase::disconnecting:
      _button->set(QStringLiteral("Disconnecting"), {}, false, Kv::rose);
      break;
  }
}

}  // namespace kivo
