#pragma once

#include <QString>

namespace kivo {

// The full path of one of the system's own programs under its System32 folder
// ("reg.exe", "WindowsPowerShell\\v1.0\\powershell.exe"): neither the current folder nor the
// search path can put another program in its place.
QString systemProgram(const QString& relativePath);

}  // namespace kivo
