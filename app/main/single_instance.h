#pragma once

#include <QObject>
#include <QTcpServer>
#include <functional>

namespace kivo {

// The first client's hold on the loopback port. Any bytes from a later start call `onShow`.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(quint16 port, QObject* parent = nullptr);

  // False when another program holds the port: this process is a later start.
  bool claimed() const { return _server.isListening(); }

  // Starts serving connections; those that queued before are served now.
  void accept(std::function<void()> onShow);

  // Tells the first client to show its window, giving up after two seconds; failures ignored.
  static void signalFirst(quint16 port);

 private:
  void _serve(QTcpSocket* socket);

  QTcpServer _server;
  std::function<void()> _onShow;
};

}  // namespace kivo
