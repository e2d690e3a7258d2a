// Halyard, the network testing server: the examiner picks the tests to offer,
// activates the server on its port and watches each connected test-taker in
// a window of their own; every attempt is stored in the statistics.

#include <QMessageBox>
#include <chrono>

#include "facets/FacetsApi.h"
#include "halyard/HalyardFormTexts.h"
#include "halyard/MainFormUnit.h"
#include "model/Random.h"
#include "qtsupport/QtLocale.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SingleInstance.h"
#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"
#include "settings/SuiteFolder.h"

int main(int argc, char** argv) {
  using namespace orv;
  namespace ht = halyard_texts;
  TSuiteApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Halyard"));
  ApplySuiteStyle(app);
  ApplyQtLocale();

  const TSingleInstance instance(ht::kMutexName);
  if (!instance.Held()) {
    QMessageBox::warning(nullptr, ToQt(ht::kCaptionAttention), ToQt(ht::kAlreadyRunning));
    return 1;
  }
  Rng().Seed(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  const THalyardSetup setup = LoadHalyardSetup();
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             setup.OptionsFile);
  const TShortString unlock = MakeShortString(setup.Options.Unlock);
  if (!EnterPass(&unlock)) return 0;

  TfMain main(setup, keeper);
  main.showMaximized();
  return app.exec();
}
