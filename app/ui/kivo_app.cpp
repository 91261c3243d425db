/*
 * Shows the engine's phase and place above a single button that connects or disconnects. A click
 * only asks the engine; the texts change when its notification runs _sync, which rereads
 * everything from the engine.
 */
#include "ui/kivo_app.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/engine.h"

namespace kivo {

namespace {
QString phaseText(Phase phase) {
  switch (phase) {
    case Phase::off: return QStringLiteral("Not protected");
    case Phase::connecting: return QStringLiteral("Connecting");
    case Phase::checking: return QStringLiteral("Checking");
    case Phase::on: return QStringLiteral("Protected");
    case Phase::disconnecting: return QStringLiteral("Disconnecting");
  }
  return {};
}
}  // namespace

KivoApp::KivoApp(Engine& engine, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _status(new QLabel(this)),
      _button(new QPushButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(_status, 0, Qt::AlignHCenter);
  layout->addWidget(_button, 0, Qt::AlignHCenter);
  layout->addStretch();
  QObject::connect(_button, &QPushButton::clicked, this, [this] {
    // Only off connects; a press in any other phase, connecting included, asks for a disconnect.
    if (_engine.phase() == Phase::off) {
      _engine.connect();
    } else {
      _engine.disconnect();
    }
  });
  _listener = _engine.addListener([this] { _sync(); });
  _sync();
}

// The listener captures this widget, so it must go first.
KivoApp::~KivoApp() { _engine.removeListener(_listener); }

void KivoApp::_sync() {
  QString text = phaseText(_engine.phase()) + QStringLiteral("\n") + _engine.place().city;
  // With two checks the text ends in " (2/3)". arg fills only this suffix, so a percent sign in
  // the city stays untouched.
  if (_engine.phase() == Phase::checking) text += QStringLiteral(" (%1/3)").arg(_engine.checks());
  _status->setText(text);
  _button->setText(_engine.phase() == Phase::off ? QStringLiteral("Connect")
                                                 : QStringLiteral("Disconnect"));
}

}  // namespace kivo
