// The floors of the start benchmark: the least a Qt program can do that looks like Kivo from
// the outside. It opens a frameless 416 x 676 window (none with --hidden) and holds a loopback
// port; a later start finds the port taken, sends "show" and ends. Escape hides the window.
//   --tray  also docks a tray icon, as a client that lives in the tray must
// Built with START_FLOOR_GL (start_floor_gl), the window is an OpenGL widget drawn by one
// fragment shader, as the globe is; the plain floor loads no OpenGL.
// With KIVO_START_MARKS it marks, as Kivo does, when the port serves ("serving") and when the
// first frame of the shader is on the screen ("earth", "earth-whole").
#include <QApplication>
#include <QKeyEvent>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

#include "os/start_marks.h"

#ifdef START_FLOOR_GL
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#endif

namespace {

class Window : public QWidget {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) hide();
  }
};

#ifdef START_FLOOR_GL
// A sphere lit from one side: about the work of the globe's shader without its textures.
class ShaderView : public QOpenGLWidget {
 public:
  explicit ShaderView(QWidget* parent) : QOpenGLWidget(parent) {
    connect(this, &QOpenGLWidget::frameSwapped, this, [] {
      QTimer::singleShot(0, [] {
        kivo::markStart("earth");
        kivo::markStart("earth-whole");  // nothing fades in here
      });
    });
  }

 protected:
  void initializeGL() override {
    _program.addShaderFromSourceCode(QOpenGLShader::Vertex, R"(#version 120
attribute vec2 corner;
varying vec2 pixel;
void main() {
  pixel = corner;
  gl_Position = vec4(corner, 0.0, 1.0);
})");
    _program.addShaderFromSourceCode(QOpenGLShader::Fragment, R"(#version 120
varying vec2 pixel;
void main() {
  vec2 p = pixel * vec2(416.0 / 676.0, 1.0) / 0.5;
  float r2 = dot(p, p);
  if (r2 > 1.0) { gl_FragColor = vec4(0.04, 0.07, 0.08, 1.0); return; }
  vec3 n = vec3(p, sqrt(1.0 - r2));
  float light = max(dot(n, normalize(vec3(0.5, 0.4, 0.8))), 0.0);
  gl_FragColor = vec4(vec3(0.1, 0.3, 0.6) * (0.2 + light), 1.0);
})");
    _program.link();
  }
  void paintGL() override {
    static const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    _program.bind();
    _program.enableAttributeArray("corner");
    _program.setAttributeArray("corner", corners, 2);
    context()->functions()->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

 private:
  QOpenGLShaderProgram _program;
};
#endif

QIcon trayIcon() {
  QPixmap picture(22, 22);
  picture.fill(QColor(0x8e, 0xe6, 0xc6));
  return QIcon(picture);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments();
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

  Window window;
  window.setWindowFlags(Qt::FramelessWindowHint);
  window.setFixedSize(416, 676);
#ifdef START_FLOOR_GL
  (new ShaderView(&window))->resize(416, 676);
#endif
  QSystemTrayIcon tray;
  if (arguments.contains(QStringLiteral("--tray"))) {
    tray.setIcon(trayIcon());
    tray.show();
  }
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, [&window] { window.show(); });
  });
  if (!arguments.contains(QStringLiteral("--hidden"))) window.show();
  QTimer::singleShot(0, [] { kivo::markStart("serving"); });
  return application.exec();
}
