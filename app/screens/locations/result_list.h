#pragma once

#include <QWidget>

namespace kivo {

// What a search shows: the section heads and the rows of the places that match. Assistive
// tools read it as the sections that show, each a list of its rows that show, so a section's
// size is the number of its results.
class ResultList : public QWidget {
  Q_OBJECT

 public:
  explicit ResultList(QWidget* parent = nullptr);

  // The sections that show now, in their order.
  QList<QWidget*> shown() const;
};

}  // namespace kivo
