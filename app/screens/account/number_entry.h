#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace kivo {

class BigButton;
class LinkText;
class NumberField;
class Text;

// Entering an existing account number: the field, "Open the account", "Cancel", and the
// failure of the last open under them.
class NumberEntry : public QWidget {
  Q_OBJECT

 public:
  static constexpr int digitCount = 15;

  // `onChanged` gets the digits after every edit; `onOpen` runs on the button and on Enter.
  NumberEntry(std::function<void(QString)> onChanged, std::function<void()> onOpen,
              std::function<void()> onCancel, QWidget* parent = nullptr);

  // The field shows `digits`; the button says so while `opening`, and opens only with all of
  // them and no request (`requesting`: an open or a make) under way.
  void present(bool opening, bool requesting, const QString& digits,
               const std::optional<QString>& error);

  NumberField* field() const { return _field; }
  BigButton* openButton() const { return _open; }
  LinkText* cancel() const { return _cancel; }
  Text* error() const { return _error; }

 private:
  std::function<void()> _onOpen;
  NumberField* _field;
  BigButton* _open;
  LinkText* _cancel;
  Text* _error;
};

}  // namespace kivo
