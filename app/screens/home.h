#pragma once

#include <QWidget>

namespace kivo {

class BigButton;
class Engine;
class Globe;
class Text;

// The first screen. For now a plain stand-in: the globe, the top bar, the connection state
// and the connect button.
class Home : public QWidget {
  Q_OBJECT

 public:
  explicit Home(Engine& engine, QWidget* parent = nullptr);
  ~Home() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _sync();
  void _open(QWidget* screen);

  Engine& _engine;
  int _listener;
  Text* _status;
  Text* _place;
  BigButton* _button;
  Globe* _globe;
};

}  // namespace kivo
