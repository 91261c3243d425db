#pragma once

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "kit/motion.h"
#include "theme/asset_folder.h"
#include "theme/kv.h"
#include "ui/window_hooks.h"

namespace kivo::test {

// Widget tests: the built assets and fonts, animations at normal speed, and empty hooks
// again after each test.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AssetFolder::setRoot(QStringLiteral(KIVO_DIST_DIR "/data"));
    Kv::loadFonts();
    Motions::setSlowdown(1.0);
  }
  void TearDown() override {
    Motions::setSlowdown(1.0);
    onHide = nullptr;
    onDrag = nullptr;
    onQuit = nullptr;
  }

  static QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
};

}  // namespace kivo::test
