/*
 * Lays out a warning card: a lock beside a bold line and a wrapped paragraph, on a faint rose fill
 * with a stronger rose outline. All of it is set in the constructor and nothing changes
 * afterwards.
 */
#include "screens/number/save_warning.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/glyph.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

SaveWarning::SaveWarning(QWidget* parent) : CardBox(14, parent) {
  setFill(Kv::alpha(Kv::rose, 0.08));
  setOutline(Kv::alpha(Kv::rose, 0.55));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 13, 14, 13);
  row->setSpacing(12);
  // Aligned to the top so that the lock stays level with the bold line however many lines the
  // paragraph wraps to.
  row->addWidget(new Glyph(QStringLiteral("lock"), 18, Kv::rose), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(4);
  words->addWidget(new Text(QStringLiteral("Save this number now"), Kv::disp(700, 14)));
  auto* body = new Text(
      QStringLiteral("It is the only key to your account and to any Pro time on it. Kivo keeps "
                     "no email and no phone number, so if you lose it, nobody can get it back, "
                     "not even us. Keep it in a password manager or on paper."),
      Kv::body(12.5).withHeight(1.45));
  body->setWrap(true);
  words->addWidget(body);
  // The stretch gives the words all the width the lock leaves.
  row->addLayout(words, 1);
}

}  // namespace kivo
