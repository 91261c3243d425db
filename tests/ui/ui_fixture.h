#pragma once

#include <gtest/gtest.h>
#include <QImage>
#include <QWidget>

#include "kit/motion.h"
#include "kit/window_hooks.h"
#include "support/built_assets.h"

namespace kivo::test {

// Widget tests: the built assets and fonts, animations at normal speed, and empty hooks
// again after each test.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useBuiltAssets();
    Motions::setSlowdown(1.0);
  }
  void TearDown() override {
    Motions::setSlowdown(1.0);
    onHide = nullptr;
    onDrag = nullptr;
    onQuit = nullptr;
  }

 public:
  // A widget filled with one colour.
  static QWidget* solid(QColor color) {
    auto* widget = new QWidget;
    widget->setAutoFillBackground(true);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, color);
    widget->setPalette(colours);
    return widget;
  }

  // What the widget draws, on transparency (no window background).
  static QImage picture(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  }
};

}  // namespace kivo::test
