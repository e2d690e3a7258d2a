// main() of the window tests: a QApplication with the suite's style on the
// offscreen platform (unless another platform was asked for).

#include <gtest/gtest.h>

#include <QApplication>

#include "qtsupport/SuiteStyle.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  orv::ApplySuiteStyle(app);
  return RUN_ALL_TESTS();
}
