#pragma once

#include <QWidget>

namespace kivo {

class IconBtn;
class Text;

// The heading row of a pushed screen: a back button that closes the screen, and its title.
class ScreenHead : public QWidget {
  Q_OBJECT

 public:
  explicit ScreenHead(const QString& title, QWidget* parent = nullptr);

  IconBtn* back() const { return _back; }
  Text* title() const { return _title; }

 private:
  IconBtn* _back;
  Text* _title;
};

}  // namespace kivo
