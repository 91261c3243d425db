#pragma once

#include <QString>

namespace kivo {

// What keeps the UI from being made out of the data folder `dataDir` (its fonts and the
// tray's icons), as one line for people; empty when nothing does.
QString uiFilesProblem(const QString& dataDir);

}  // namespace kivo
