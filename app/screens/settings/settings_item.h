#pragma once

#include <QWidget>

namespace kivo {

class Text;

// One line of a Settings group: its title over a note, and a control at the end.
class SettingsItem : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of `trailing`, which may be none.
  SettingsItem(const QString& title, const QString& note, QWidget* trailing,
               QWidget* parent = nullptr);

  Text* title() const { return _title; }
  Text* note() const { return _note; }
  QWidget* trailing() const { return _trailing; }

 private:
  Text* _title;
  Text* _note;
  QWidget* _trailing;
};

}  // namespace kivo
