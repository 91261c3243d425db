#pragma once

#include <QPointer>

#include "kit/animated_color.h"
#include "kit/tap.h"
#include "kit/tip_box.h"

class QTimer;

namespace kivo {

// A round 38 × 38 button with an icon. With `tip`, resting the pointer on it for 380 ms
// shows `label` in a small box under it.
class IconBtn : public Tap {
  Q_OBJECT

 public:
  static constexpr int side = 38;
  static constexpr int tipDelayMs = 380;

  IconBtn(QString icon, std::function<void()> onTap, QString label, bool tip,
          QWidget* parent = nullptr);
  ~IconBtn() override;

  void setIcon(const QString& icon);
  // The tip while it shows, else none.
  TipBox* tipBox() const { return _tipBox; }
  bool tipPending() const;

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override { return side / 2.0; }
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _enter();
  void _leave();
  void _showTip();

  QString _icon;
  QString _label;
  bool _tipOnHover;
  AnimatedColor _fill;
  AnimatedColor _border;
  QTimer* _timer = nullptr;  // pending tip, made on first hover
  QPointer<TipBox> _tipBox;
};

}  // namespace kivo
