#pragma once

#include <QWidget>
#include <vector>

namespace kivo {

class Text;

// A titled group of Settings items: the title in mint capitals above a card that holds the
// items, with thin dividers between them.
class SettingsGroup : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of the items.
  SettingsGroup(const QString& title, const std::vector<QWidget*>& items,
                QWidget* parent = nullptr);

  Text* title() const { return _title; }

 private:
  Text* _title;
};

}  // namespace kivo
