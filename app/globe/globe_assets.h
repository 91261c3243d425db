#pragma once

#include <qcoro/qcorotask.h>

namespace kivo {

// The globe's textures and shader, loaded once before the first frame.
class GlobeAssets {
 public:
  // Never fails: a missing asset only leaves the globe plain.
  static QCoro::Task<> load();
};

}  // namespace kivo
