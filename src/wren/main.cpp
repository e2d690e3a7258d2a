// Wren, the network tester: it connects to the testing server, and
// test-taker after test-taker logs in, chooses one of the tests the server
// offers, takes it in the full-screen testing window and sees the result.
// The server records the attempts.

#include <chrono>

#include "model/Random.h"
#include "qtsupport/QtLocale.h"
#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"
#include "wren/WrenProgram.h"

int main(int argc, char** argv) {
  using namespace orv;
  TSuiteApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Wren"));
  ApplySuiteStyle(app);
  ApplyQtLocale();
  Rng().Seed(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return RunWren(argc, argv);
}
