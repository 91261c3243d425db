#pragma once

#include <QLayout>
#include <QList>

namespace kivo {

// A row of items that wraps onto further lines when the width runs out, like words in a
// paragraph: chips, badges, small facts.
class FlowRow : public QLayout {
 public:
  explicit FlowRow(QWidget* parent = nullptr, int spacing = 8, int lineSpacing = 8);
  ~FlowRow() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(_items.size()); }
  QLayoutItem* itemAt(int index) const override { return _items.value(index); }
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in `rect` (only measures unless `apply`); gives the height used.
  int _arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  int _spacing;
  int _lineSpacing;
};

}  // namespace kivo
