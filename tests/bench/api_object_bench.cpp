// Not a test: prints how long reading a service answer takes for more and more member names.
// Linear decoding shows times that grow with the count; a quadratic one, with its square.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "api/api_object.h"

int main() {
  for (const int count : {10000, 20000, 40000, 90000}) {
    QByteArray text = "{";
    for (int i = 0; i < count; ++i) {
      if (i) text += ',';
      text += "\"n" + QByteArray::number(i) + "\":1";
    }
    text += '}';
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) {
      QElapsedTimer clock;
      clock.start();
      const std::optional<kivo::ApiObject> read = kivo::ApiObject::fromJson(text);
      best = std::min(best, clock.nsecsElapsed());
      if (!read) return 1;
    }
    std::printf("%6d names, %.2f MiB: %7.1f ms\n", count, double(text.size()) / (1 << 20),
                double(best) / 1e6);
  }
  return 0;
}
