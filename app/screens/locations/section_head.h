#pragma once

#include <QWidget>

namespace kivo {

class Text;

// A section of the Locations list: its title in capitals and a note on the same line.
class SectionHead : public QWidget {
  Q_OBJECT

 public:
  SectionHead(const QString& title, const QString& note, QWidget* parent = nullptr);

  void setNote(const QString& note);
  Text* title() const { return _title; }
  Text* note() const { return _note; }

 private:
  Text* _title;
  Text* _note;
};

}  // namespace kivo
