#pragma once

#include <QString>

namespace kivo {

// Where the files behind asset keys such as "assets/flags/us.svg" lie: the folder `data`
// beside the program, unless pointed elsewhere (tests and tools).
class AssetFolder {
 public:
  static QString path(const QString& key);
  static QString root();
  static void setRoot(const QString& folder);
};

}  // namespace kivo
