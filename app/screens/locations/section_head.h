#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace kivo {

class Text;

// A section of the Locations list: its title in capitals and a note on the same line.
// Assistive tools read it as a list, named by its title, of the rows under it that show.
class SectionHead : public QWidget {
  Q_OBJECT

 public:
  SectionHead(const QString& title, const QString& note, QWidget* parent = nullptr);

  void setNote(const QString& note);
  Text* title() const { return _title; }
  Text* note() const { return _note; }
  // The rows that belong under it, wherever they lie.
  void addRow(QWidget* row) { _rows.emplace_back(row); }
  std::vector<QWidget*> shownRows() const;

 private:
  Text* _title;
  Text* _note;
  std::vector<QPointer<QWidget>> _rows;
};

}  // namespace kivo
