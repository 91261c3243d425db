#pragma once

#include <QColor>
#include <QWidget>
#include <array>

#include <qcoro/qcorotask.h>

#include "model/phase.h"

namespace kivo {

class Badge;
class BigButton;
class Engine;
class Globe;
class IconBtn;
class KeyedSwitcher;
class LocationCard;
class MessageLine;
class ProofChip;
class StatusPill;
class Struck;
class Text;

// The first screen: whether the PC is protected, where the network sees it, which place the
// next connection uses, and the one button that connects and disconnects. Keeps no state of
// the connection: it redraws from the engine on each of its notifications. It also shows the
// new number's sheet once, over whatever screen shows, right after a number was made.
class Home : public QWidget {
  Q_OBJECT

 public:
  // What the big button does.
  enum class Action { connect, disconnect, none };
  struct ButtonLook {
    QString label;
    QColor color;
    bool solid;
    Action action;
  };

  explicit Home(Engine& engine, QWidget* parent = nullptr);
  ~Home() override;

  // The big button in `phase`; `locked` when the chosen place needs Pro that the account lacks.
  static ButtonLook buttonFor(Phase phase, bool locked);
  // The three checks of a connection to a free or a Pro place.
  static std::array<QString, 3> checkLabels(bool freePlace);

  Badge* proBadge() const { return _proBadge; }
  IconBtn* accountButton() const { return _account; }
  IconBtn* settingsButton() const { return _settings; }
  IconBtn* hideButton() const { return _hide; }
  Globe* globe() const { return _globe; }
  StatusPill* pill() const { return _pill; }
  Struck* address() const { return _address; }
  // The appearance line as shown now.
  Text* appearance() const;
  const std::array<ProofChip*, 3>& proofs() const { return _proofs; }
  LocationCard* card() const { return _card; }
  BigButton* button() const { return _button; }
  MessageLine* messageLine() const { return _message; }
  bool showingNumber() const { return _showingNumber; }

 private:
  void _sync();
  void _open(QWidget* screen);
  QCoro::Task<> _connect();
  void _maybeShowNumber();
  QCoro::Task<> _showNumber();

  Engine& _engine;
  int _listener = 0;
  bool _showingNumber = false;

  Badge* _proBadge;
  IconBtn* _account;
  IconBtn* _settings;
  IconBtn* _hide;
  Globe* _globe;
  StatusPill* _pill;
  Struck* _address;
  KeyedSwitcher* _appearance;
  std::array<ProofChip*, 3> _proofs;
  LocationCard* _card;
  BigButton* _button;
  MessageLine* _message;
};

}  // namespace kivo
