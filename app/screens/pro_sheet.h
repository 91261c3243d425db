#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "kit/card_box.h"
#include "model/place.h"

class QTimer;

namespace kivo {

class BigButton;
class CycleCard;
class Engine;
class FlagStrip;
class IconBtn;
class Text;

// The offer of the paid plan. Buying opens the service's payment page in the browser; the
// sheet then asks the service every 4 seconds whether the account became Pro and closes
// itself with true as soon as it has.
class ProSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int pollMs = 4000;
  static constexpr int maxPolls = 150;  // the 151st poll without Pro gives up

  ProSheet(Engine& engine, std::optional<Place> wanted, QWidget* parent = nullptr);
  ~ProSheet() override;

  // Tests shorten the wait between polls.
  static void setPollInterval(int ms);

  const QString& cycle() const { return _cycle; }
  bool opening() const { return _opening; }
  bool waiting() const { return _waiting; }
  bool polling() const;
  const std::optional<QString>& error() const { return _error; }

  Text* heading() const { return _heading; }
  IconBtn* closeButton() const { return _close; }
  CycleCard* yearly() const { return _yearly; }
  CycleCard* monthly() const { return _monthly; }
  BigButton* buyButton() const { return _buy; }
  FlagStrip* strip() const { return _strip; }
  QWidget* waitingPanel() const { return _waitingPanel; }
  Text* errorText() const { return _errorText; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _choose(const QString& cycle);
  QCoro::Task<> _buyNow();
  QCoro::Task<> _pollOnce();
  void _leave();
  void _sync();

  Engine& _engine;
  QString _cycle = QStringLiteral("yearly");
  std::optional<QString> _error;
  bool _opening = false;
  bool _waiting = false;
  bool _left = false;     // the sheet is closing or closed
  bool _watched = false;  // its route's end is watched
  bool _asking = false;   // a poll waits for the service
  int _polls = 0;
  QTimer* _poll;

  Text* _heading;
  IconBtn* _close;
  FlagStrip* _strip;
  CycleCard* _yearly;
  CycleCard* _monthly;
  BigButton* _buy;
  CardBox* _waitingPanel;
  Text* _errorText;
};

// Shows the Pro offer over the current screen; true only when the account became Pro while
// it was open. `wanted` is the place whose choice led here.
QCoro::Task<bool> showPro(QWidget* context, Engine& engine,
                          std::optional<Place> wanted = std::nullopt);

}  // namespace kivo
