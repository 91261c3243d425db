#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace kivo {

// Watches, while a connection is wanted, for what can break it unseen: on a slow timer it
// hands out a status check, and a change of the system's networks or a resume from sleep
// when it notices one. Stopped, it costs nothing: no timer and no signal.
class TunnelWatch : public QObject {
  Q_OBJECT

 public:
  enum class Cause { statusDue, networkChanged, resumed };
  using Handler = std::function<void(Cause)>;

  // Where the watch reads the networks and the time asleep. Tests give their own.
  struct Sources {
    std::function<QByteArray()> networks;
    std::function<std::chrono::milliseconds()> asleep;
  };
  static Sources systemSources();
  // The tunnel's own network device, by its name or the name the system shows for it.
  static bool isTunnelInterface(const QString& name, const QString& shownName);

  explicit TunnelWatch(Handler handler, QObject* parent = nullptr);

  void setPeriod(std::chrono::milliseconds period) { _timer.setInterval(period); }
  void setSources(Sources sources) { _sources = std::move(sources); }

  // Start and stop are idempotent; a start takes the present as it is.
  void setActive(bool active);
  bool active() const { return _timer.isActive(); }
  // What is now counts as proven: later changes are measured from here.
  void rebase();

 private:
  void _tick();
  void _networkChanged();

  Handler _handler;
  Sources _sources;
  QTimer _timer;
  QMetaObject::Connection _reachability;
  QByteArray _networks;
  std::chrono::milliseconds _asleep{0};
};

}  // namespace kivo
