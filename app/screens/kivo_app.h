#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <array>

namespace kivo {

class Engine;
class Navigator;

// The root of the window's content: the frame with its curved corners and shadow, the one
// navigator of the window (Home first), and Escape, which closes the top screen or sheet or
// else hides the window.
class KivoApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr int margin = 8;  // transparent, room for the shadow
  static constexpr qreal radius = 20;
  static constexpr qreal clipRadius = 19;

  explicit KivoApp(Engine& engine, QWidget* parent = nullptr);
  ~KivoApp() override;

  // Makes the root control the whole content of the host's `window`.
  static KivoApp* fill(QWidget& window, Engine& engine);

  // The desktop's fonts changed: reads them again with ours and lays the screens out anew.
  void reloadFonts();

  Navigator* navigator() const { return _nav; }
  // Where screens show: inside the frame's outline.
  QRect contentRect() const;
  // The pixel ratio the frame and its corners were last drawn for.
  qreal frameRatio() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Corner;

  void _escape();
  void _buildFrame();
  const QPixmap& _frame();

  Engine& _engine;
  Navigator* _nav;
  std::array<Corner*, 4> _corners;
  QPixmap _framePicture;  // shadow, fill and outline, made per size and pixel ratio
};

}  // namespace kivo
