#pragma once

#include <QString>
#include <optional>

#include "model/engine_state.h"

namespace kivo {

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
  Choices readSettings() const;

  // An account.json that exists but gives no number may still be the only copy of the
  // number: it is moved aside, never replaced. Gives the name it now has beside the other
  // files (a name no file had), "account.json" when it could not be moved, and none when
  // there was no such file.
  std::optional<QString> setAsideUnreadableNumber() const;
  // The newest account file set aside at an earlier start, if any lies there.
  std::optional<QString> setAsideBefore() const;

  void saveSettings(const Choices& settings) const;
  // Writes the number, or deletes the file when there is none. A file that gives no number
  // is set aside first; when it cannot be, nothing is written.
  void saveNumber(const std::optional<QString>& number) const;

 private:
  QString _settingsFile() const;
  QString _accountFile() const;
  void _write(const QString& path, const QByteArray& bytes) const;

  const QString _dir;
};

}  // namespace kivo
