#include "kit/screen_head.h"

#include <QHBoxLayout>

#include "kit/icon_btn.h"
#include "kit/navigator.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

ScreenHead::ScreenHead(const QString& title, QWidget* parent)
    : QWidget(parent),
      _back(new IconBtn(
          QStringLiteral("back"),
          [this] {
            if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
          },
          QStringLiteral("Back"), false, this)),
      _title(new Text(title, Kv::disp(700, 19).withSpacing(-0.4), this)) {
  _title->setHeading(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(_back);
  row->addWidget(_title, 1);
}

}  // namespace kivo
