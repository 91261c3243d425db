#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "theme/asset_folder.h"
#include "theme/kv.h"

namespace kivo::test {

// Programs for people (benchmarks, pictures) use a display when there is one and draw
// offscreen otherwise. Call before the application object is made.
inline void preferDisplay() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Points the asset folder at the build's assets and registers their fonts.
inline void useBuiltAssets() {
  AssetFolder::setRoot(QStringLiteral(KIVO_DIST_DIR "/data"));
  Kv::loadFonts();
}

}  // namespace kivo::test
