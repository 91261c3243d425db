#pragma once

#include <QWidget>

namespace kivo {

class Text;

// One label and value line of the plan: the label at the start, the value at the far end,
// and a hairline under the whole line.
class PlanLine : public QWidget {
  Q_OBJECT

 public:
  explicit PlanLine(const QString& label, QWidget* parent = nullptr);

  void setValue(const QString& value);
  Text* label() const { return _label; }
  Text* value() const { return _value; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Text* _label;
  Text* _value;
};

}  // namespace kivo
