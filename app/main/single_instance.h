#pragma once

#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

// The first client's hold on the loopback port. Any bytes from a later start call `onShow`.
// Any local program can connect, so a connection counts once, lives briefly, and only a few
// stay open; a burst of requests shows the window once.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // Connections open at once; a newer one closes the oldest.
  static constexpr int maxOpen = 8;
  // How long a connection may stay silent; a later start sends at once.
  static constexpr std::chrono::milliseconds silenceLimit{2000};
  // Requests closer together than this after a show are part of it.
  static constexpr std::chrono::milliseconds burstGap{500};
  // How long a later start tries, connecting and writing together.
  static constexpr std::chrono::milliseconds signalLimit{2000};

  explicit SingleInstance(quint16 port, QObject* parent = nullptr);

  // The hold on the port, or none after telling the client that has it to show its window.
  // Needs no application object, so a later start ends before the UI library is set up.
  static std::unique_ptr<SingleInstance> claimOrSignal(quint16 port);

  // False when another program holds the port: this process is a later start.
  bool claimed() const { return _server.isListening(); }

  // Starts serving connections; those that queued before are served now.
  void accept(std::function<void()> onShow);

  // Connections now open.
  int openConnections() const { return static_cast<int>(_open.size()); }

  // Tells the first client to show its window, giving up after `signalLimit`; failures ignored.
  static void signalFirst(quint16 port);

 private:
  void _serve(QTcpSocket* socket);
  void _close(QTcpSocket* socket);
  void _askToShow();

  std::function<void()> _onShow;
  QList<QTcpSocket*> _open;  // oldest first
  QTimer _burst;             // runs while later requests belong to the last show
  // Last, so that it goes first: its connections may still call the members above as they go.
  QTcpServer _server;
};

}  // namespace kivo
