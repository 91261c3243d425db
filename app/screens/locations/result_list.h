#pragma once

#include <QWidget>

namespace kivo {

// What a search shows: the section heads and the rows of the places that match. Assistive
// tools read it as a list of only what shows, so its size is the number of results.
class ResultList : public QWidget {
  Q_OBJECT

 public:
  explicit ResultList(QWidget* parent = nullptr);

  // The parts that show now, in their order.
  QList<QWidget*> shown() const;
};

}  // namespace kivo
