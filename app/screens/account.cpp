#include "screens/account.h"

#include <QVBoxLayout>

#include "engine/engine.h"
#include "kit/screen_head.h"

namespace kivo {

Account::Account(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 0);
  column->addWidget(new ScreenHead(QStringLiteral("Account")));
  column->addStretch(1);
}

Account::~Account() = default;

}  // namespace kivo
