// kivo-units FOLDER: writes the systemd units that the Debian package ships into FOLDER.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "daemon/packaged_units.h"

// Writes each packaged unit into an existing folder; nothing here creates it. All the texts are
// made before the first file is opened, so a failure there leaves the folder untouched, while a
// failed write keeps the files already written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kivo-units FOLDER\n", stderr);
    return 2;
  }
  const auto units = kivo::daemon::packagedUnits();
  if (!units.ok()) {
    std::fprintf(stderr, "kivo-units: %s\n", units.error().message.c_str());
    return 1;
  }
  for (const auto& unit : units.value()) {
    const auto path = std::filesystem::path(argv[1]) / unit.name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << unit.text;
    if (!file.flush()) {
      std::fprintf(stderr, "kivo-units: %s could not be written\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
