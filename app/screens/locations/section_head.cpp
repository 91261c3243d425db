/*
 * Puts a section's capitalised title and its note in one row, where the note takes the spare width
 * and can be replaced later through setNote.
 */
#include "screens/locations/section_head.h"

#include <QHBoxLayout>

#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

SectionHead::SectionHead(const QString& title, const QString& note, QWidget* parent)
    : QWidget(parent),
      _title(new Text(title.toUpper(), Kv::cap(Kv::mint))),
      _note(new Text(note, Kv::disp(500, 11).withColor(Kv::muted))) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 14, 4, 6);
  row->setSpacing(10);
  row->addWidget(_title);
  row->addWidget(_note, 1);
}

void SectionHead::setNote(const QString& note) {
  _note->setText(note);
}

}  // namespace kivo
