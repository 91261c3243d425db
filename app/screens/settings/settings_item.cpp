#include "screens/settings/settings_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/kv_switch.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

SettingsItem::SettingsItem(const QString& title, const QString& note, QWidget* trailing,
                           QWidget* parent)
    : QWidget(parent),
      _title(new Text(title, Kv::disp(600, 14))),
      _note(new Text(note, Kv::body(12).withColor(Kv::muted).withHeight(1.4))),
      _trailing(trailing) {
  _note->setWrap(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 13, 16, 13);
  row->setSpacing(14);
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  words->addWidget(_title);
  words->addWidget(_note);
  row->addLayout(words, 1);
  if (_trailing) row->addWidget(_trailing, 0, Qt::AlignVCenter);
  // A switch shows no words of its own: the line it ends says what it turns on. A link's
  // word ("Open") says what it does; the line says to what.
  if (auto* toggle = qobject_cast<KvSwitch*>(_trailing)) {
    toggle->setLabel(title);
    toggle->setAccessibleDescription(note);
  } else if (_trailing) {
    _trailing->setAccessibleDescription(title);
  }
}

}  // namespace kivo
