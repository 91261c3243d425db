#pragma once

#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>

namespace kivo {

// The first client's hold on the loopback port. Any bytes from a later start call `onShow`.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(quint16 port, QObject* parent = nullptr);

  // The hold on the port, or none after telling the client that has it to show its window.
  // Needs no application object, so a later start ends before the UI library is set up.
  static std::unique_ptr<SingleInstance> claimOrSignal(quint16 port);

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
