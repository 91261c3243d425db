#pragma once

#include <QString>
#include <optional>

#include "engine/place.h"

namespace kivo {

// What settings.json holds.
struct StoredSettings {
  bool startup = false;
  bool connectOnOpen = false;
  Place place;
};

// The client's two state files, settings.json and account.json, in one folder.
// Writes replace a file whole or not at all; no failure is reported.
class StateFiles {
 public:
  explicit StateFiles(QString dir);

  // "Kivo" in the user's roaming data folder.
  static QString defaultDir();

  const QString& dir() const { return _dir; }

  // The stored number when it is exactly 15 digits.
  std::optional<QString> readNumber() const;
  // Reads as far as the file is sound; what could not be read keeps its default.
  StoredSettings readSettings() const;

  void saveSettings(const StoredSettings& settings) const;
  // Writes the number, or deletes the file when there is none.
  void saveNumber(const std::optional<QString>& number) const;

 private:
  QString _settingsFile() const;
  QString _accountFile() const;
  void _write(const QString& path, const QByteArray& bytes) const;

  const QString _dir;
};

}  // namespace kivo
