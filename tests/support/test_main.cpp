#include <QApplication>
#include <gtest/gtest.h>

// Every client test runs with a real application object; widgets draw offscreen unless the
// run asks for a real display.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
