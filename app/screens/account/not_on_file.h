#pragma once

#include <QWidget>
#include <vector>

namespace kivo {

class Struck;

// What the service does not keep about anyone: four words, struck through for good.
class NotOnFile : public QWidget {
  Q_OBJECT

 public:
  explicit NotOnFile(QWidget* parent = nullptr);

  const std::vector<Struck*>& words() const { return _words; }

 private:
  std::vector<Struck*> _words;
};

}  // namespace kivo
