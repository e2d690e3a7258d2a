// The self-running tester: a test-taker runs the package as a program; it
// reads the test and the settings appended to its own executable, and the
// attempt is stored in the statistics of the suite folder on this computer.
// Without an appended test (the bare template) it says so and ends.
//
// With ORVNET_TAMARIND_ANSWERS naming an answers file (docs/take.md) it runs
// one attempt without windows, for tests.

#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "model/Cp1251.h"
#include "model/Random.h"
#include "qtsupport/QtLocale.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"
#include "tamarind/MainFormUnit.h"
#include "tamarind/TamarindSetup.h"
#include "tamarind/TamarindTexts.h"

int main(int argc, char** argv) {
  using namespace orv;
  Rng().Seed(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  const char* answers = std::getenv(kTamarindAnswersVariable);
  TTamarindSetup setup;
  std::string error;
  if (answers != nullptr && answers[0] != '\0') {
    if (LoadTamarind("/proc/self/exe", setup, error) != TTamarindLoad::Ok) {
      std::cerr << "orvnet-tamarind: " << Cp1251ToUtf8(error) << "\n";
      return 2;
    }
    return RunScriptedTamarind(setup, answers, std::cout, std::cerr);
  }

  TSuiteApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tamarind"));
  ApplySuiteStyle(app);
  ApplyQtLocale();
  if (LoadTamarind("/proc/self/exe", setup, error) != TTamarindLoad::Ok) {
    QMessageBox::critical(nullptr, ToQt(tamarind_texts::kCaptionError), ToQt(error));
    return 1;
  }
  TfTamarind main(setup);
  main.setWindowTitle(ToQt(tamarind_texts::kCaption));
  main.showFullScreen();
  QApplication::processEvents();
  main.RunSession();
  return 0;
}
