// The floor of the start benchmark: the least a Qt program can do that looks like Kivo from
// the outside. It opens a frameless 416 x 676 window (none with --hidden) and holds a loopback
// port; a later start finds the port taken, sends "show" and ends.
#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const auto port = static_cast<quint16>(qEnvironmentVariableIntValue("KIVO_INSTANCE_PORT"));

  QTcpServer server;
  if (!server.listen(QHostAddress(QHostAddress::LocalHost), port)) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (socket.waitForConnected(2000)) {
      socket.write("show");
      socket.waitForBytesWritten(2000);
    }
    return 0;
  }

  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint);
  window.setFixedSize(416, 676);
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, [&window] { window.show(); });
  });
  if (!application.arguments().contains(QStringLiteral("--hidden"))) window.show();
  return application.exec();
}
