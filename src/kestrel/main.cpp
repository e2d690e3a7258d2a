// Kestrel, the local tester: a test-taker logs in, picks a test (or takes the
// one named on the command line), answers in the full-screen testing window
// and sees the result; every attempt is stored in the statistics.

#include <chrono>

#include "facets/FacetsApi.h"
#include "kestrel/MainFormUnit.h"
#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "qtsupport/QtLocale.h"
#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTexts.h"
#include "settings/SuiteFolder.h"

int main(int argc, char** argv) {
  using namespace orv;
  TSuiteApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrel"));
  ApplySuiteStyle(app);
  ApplyQtLocale();
  Rng().Seed(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));

  const TKestrelSetup setup = LoadKestrelSetup();
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             setup.OptionsFile);

  TfMain main(setup, keeper);
  main.showFullScreen();
  ShowLogo(0);
  const TShortString hint = MakeShortString(session_texts::kKestrelLogoHint);
  ShowLogoHint(&hint);
  QApplication::processEvents();
  if (argc > 1 && main.SetCommandLineTest(argv[1])) HideLogo();
  main.RunSession();
  return 0;
}
