#pragma once

#include <QWidget>

namespace kivo {

class BigButton;
class Engine;
class KvSwitch;
class Text;

// The two start-up preferences, the protections that are always on, the help pages, the
// version and "Disconnect and quit". Keeps no state: it shows the engine and redraws on its
// notifications.
class Settings : public QWidget {
  Q_OBJECT

 public:
  explicit Settings(Engine& engine, QWidget* parent = nullptr);
  ~Settings() override;

  // The address of the web site's page at `path` ("/help").
  static QString webPage(const QString& path);

  KvSwitch* startWithWindows() const { return _startup; }
  KvSwitch* connectOnOpen() const { return _auto; }
  const std::vector<KvSwitch*>& alwaysOn() const { return _alwaysOn; }
  Text* version() const { return _version; }
  BigButton* quit() const { return _quit; }

 private:
  void _sync();

  Engine& _engine;
  int _listener;
  KvSwitch* _startup;
  KvSwitch* _auto;
  std::vector<KvSwitch*> _alwaysOn;
  Text* _version;
  BigButton* _quit;
};

}  // namespace kivo
