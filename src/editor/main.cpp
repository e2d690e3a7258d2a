// The Editor, where tests are authored: lists the installed tests, makes new
// ones, sets their rules and passwords, exchanges them with text and
// spreadsheet files and starts the other programs of the suite. One copy runs
// at a time.
//
//   orvnet-editor [--first-run] [TEST]
//
// --first-run (or a suite folder without options yet) runs the first-run
// window before the main window; TEST selects that test when it is listed.

#include <QFile>
#include <QMessageBox>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "editing/DesktopEntries.h"
#include "editing/SuitePrograms.h"
#include "editing/TestListTexts.h"
#include "editor/EditorTexts.h"
#include "editor/MainFormUnit.h"
#include "editor/TestDialogs.h"
#include "facets/FacetsApi.h"
#include "model/Random.h"
#include "qtsupport/QtLocale.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SingleInstance.h"
#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"
#include "settings/SuiteFolder.h"

int main(int argc, char** argv) {
  using namespace orv;
  namespace wt = editor_window_texts;
  TSuiteApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Editor"));
  ApplySuiteStyle(app);
  ApplyQtLocale();

  const TSingleInstance instance(wt::kInstanceLock);
  if (!instance.Held()) {
    QMessageBox::warning(nullptr, ToQt(editor_texts::kCaptionAttention), ToQt(wt::kAlreadyRunning));
    return 0;
  }
  bool firstRun = false;
  std::string testArgument;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--first-run") == 0)
      firstRun = true;
    else if (testArgument.empty())
      testArgument = argv[i];
  }
  const std::string optionsFile = SuiteFile(kOptionsFileName);
  std::error_code ec;
  if (!std::filesystem::exists(optionsFile, ec)) firstRun = true;
  if (firstRun) {
    // The administrator password was just set here: it is not asked again.
    const auto desktop = [](std::string& error) {
      return WriteUserDesktopEntries(OwnProgramFolder(), error);
    };
    if (!RunFirstRun(nullptr, optionsFile, desktop)) return 1;
  }

  TEditorSetup setup = LoadEditorSetup();
  if (!firstRun) {
    const TShortString unlock = MakeShortString(setup.Options.Unlock);
    if (!EnterPass(&unlock)) return 0;
  }
  ShowLogo(0);
  const TShortString hint = MakeShortString(wt::kLogoStarting);
  ShowLogoHint(&hint);
  Rng().Seed(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));

  TfMain main(setup);
  main.showMaximized();
  main.Prepare();
  if (!testArgument.empty()) {
    std::filesystem::path test(testArgument);
    main.SelectFile(std::filesystem::absolute(test, ec).string());
  }
  HideLogo();
  return app.exec();
}
