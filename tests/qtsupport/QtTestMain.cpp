// main() of the window tests: the suite's application object with the suite's
// style on the offscreen platform with one 1280x800 screen, or the screen
// ORV_TEST_SCREEN names (800x600, 1920x1080), unless another platform was
// asked for.

#include <gtest/gtest.h>

#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    QByteArray screen = qgetenv("ORV_TEST_SCREEN");
    if (screen.isEmpty()) screen = "1280x800";
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" ORV_QT_TEST_DIR "/offscreen-" + screen + ".json");
  }
  testing::InitGoogleTest(&argc, argv);
  orv::TSuiteApplication app(argc, argv);
  orv::ApplySuiteStyle(app);
  return RUN_ALL_TESTS();
}
