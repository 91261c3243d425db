#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "globe/globe.h"
#include "screens/kivo_app.h"

namespace kivo::test {

// Watches a window for its first showing and notes whether its content was built by then:
// the root control with the globe, so the first frame is whole.
class FirstShowWatch : public QObject {
 public:
  explicit FirstShowWatch(QWidget& window) { window.installEventFilter(this); }

  bool shown = false;
  bool contentThen = false;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && !shown) {
      shown = true;
      contentThen =
          object->findChild<KivoApp*>() != nullptr && object->findChild<Globe*>() != nullptr;
    }
    return false;
  }
};

}  // namespace kivo::test
