#pragma once

#include <QString>

namespace kivo {

// What the network sees of the PC: its public address and where it is located.
struct Seen {
  QString ip;
  QString text;
  double lat = 0;
  double lon = 0;

  // What every engine holds until the service has answered.
  static Seen unknown();

  bool operator==(const Seen&) const = default;
};

}  // namespace kivo
