// main() of the window tests: the suite's application object with the suite's style on the
// offscreen platform with one 1280x800 screen (unless another platform was
// asked for).

#include <gtest/gtest.h>

#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ORV_QT_TEST_DIR "/offscreen-1280x800.json");
  testing::InitGoogleTest(&argc, argv);
  orv::TSuiteApplication app(argc, argv);
  orv::ApplySuiteStyle(app);
  return RUN_ALL_TESTS();
}
