/*
 * Fills a column with a caption and a wrapping row of four words, each drawn with a line through
 * it from the start.
 */
#include "screens/account/not_on_file.h"

#include <QVBoxLayout>

#include "kit/flow_row.h"
#include "kit/struck.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

NotOnFile::NotOnFile(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new Text(QStringLiteral("NOT ON FILE"), Kv::cap()));
  auto* words = new FlowRow(nullptr, 14, 6);
  for (const char* word : {"Email", "Name", "Phone", "Password"}) {
    // The flag starts the word struck; nothing here changes it later.
    auto* struck = new Struck(
        new Text(QString::fromLatin1(word), Kv::disp(600, 15).withColor(Kv::text)), true);
    _words.push_back(struck);
    words->addWidget(struck);
  }
  column->addLayout(words);
}

}  // namespace kivo
