#include "kestrel/MainFormUnit.h"

#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "facets/FacetsApi.h"
#include "kestrel/DemoTest.h"
#include "kestrel/KestrelTexts.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "qtsupport/SignalNotifier.h"
#include "session/ChooseTestModel.h"
#include "session/KestrelCycle.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"
#include "session/widgets/ChooseTestFormUnit.h"
#include "session/widgets/LoginFormUnit.h"
#include "session/widgets/ResultFormUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatSpool.h"

namespace orv {

TKestrelSetup LoadKestrelSetup() {
  TKestrelSetup setup;
  setup.SuiteFolder = SuiteFolder();
  setup.OptionsFile = SuiteFile(kOptionsFileName);
  LoadOptions(setup.Options, setup.OptionsFile);
  PlaceDemoTestOnce(setup.OptionsFile, setup.Options.TestDir, setup.Options.TmpDir);
  return setup;
}

TTestingLook LookFromOptions(const TGlobalOptions& options) {
  TTestingLook look;
  look.BackColor = options.BackColor;
  look.QuestFontSize = options.QuestFontSize;
  look.AnswerFontSize = options.AnswerFontSize;
  look.ShowPreMark = options.ShowPreMark;
  look.OtherInfoCaption = options.LogoAdditionField;
  look.AnimateSpeed = options.AnimateSpeed;
  return look;
}

TfMain::TfMain(const TKestrelSetup& setup, const TPassesKeeper& keeper, QWidget* parent)
    : TfTesting(LookFromOptions(setup.Options), parent),
      setup_(setup),
      archive_(test_),
      passwords_(keeper),
      store_(StatisticStorePath(setup.Options, setup.SuiteFolder)) {
  setObjectName(QStringLiteral("fMain"));
  test_.SetTempBase(setup_.Options.TmpDir);
  test_.ExtractAttaches = true;
  test_.CleanTempOnRead = true;
  store_.SetTempFolder(IncludeBackslash(setup_.Options.TmpDir) + "STAT" + kPathSeparator);
  store_.ProgID = ReadProgID(setup_.OptionsFile);
  store_.SpoolFile = setup_.SuiteFolder + std::string(kStatisticSpoolName);
}

TfMain::~TfMain() = default;

bool TfMain::SetCommandLineTest(const std::string& fileName) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return false;
  commandLineTest_ = fileName;
  return true;
}

void TfMain::Stop() {
  Engine().Stop();
  // A modal window (login, test choice, right answer, a question) runs a
  // loop of its own: closing it lets the cycle come back and see the stop.
  for (int i = 0; i < 8; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    modal->close();
  }
}

void TfMain::StoreRecord(const TStatItem& item) {
  if (store_.AddRecord(item)) return;
  const std::string path = Utf8ToCp1251(store_.FileName());
  std::string text = FormatText(kestrel_texts::kRecordNotStored, path,
                                StoreWriteFailureReason(store_.FileName(), store_.LastError()));
  text += "\r\n\r\n";
  text += store_.Spooled ? FormatText(kestrel_texts::kRecordSpooled, Utf8ToCp1251(store_.SpoolFile))
                         : std::string(kestrel_texts::kRecordLost);
  if (Engine().Stopping()) {
    // No one is there to close a message box: the program is ending.
    std::fprintf(stderr, "%s\n", Cp1251ToUtf8(RemoveCR(text)).c_str());
    return;
  }
  Messages().Show(text, std::string(session_texts::kCaptionError), TMsgIcon::Error,
                  TMsgButtons::Ok);
}

void TfMain::RunSession() {
  // SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in a terminal)
  // end the program, but the attempt running then is stored first: the
  // signal reaches this window through the event loop, never the store
  // through a signal handler.
  TSignalNotifier terminations({SIGTERM, SIGINT, SIGHUP});
  connect(&terminations, &TSignalNotifier::Received, this, &TfMain::Stop);
  HideLogo();
  std::unique_ptr<TfChooseTest> choice;
  if (commandLineTest_.empty()) {
    choice = std::make_unique<TfChooseTest>(this);
    FillTestList(choice->Model(), setup_.Options.TestDir, archive_, passwords_);
    choice->Reload();
  }
  auto login = std::make_unique<TfLogin>(this);
  login->SetOtherInfoCaption(setup_.Options.LogoAdditionField);
  login_ = login.get();
  choice_ = choice.get();

  const TLocalOptions local{setup_.Options.UseGlobalSettings, setup_.Options.TestSettings,
                            setup_.Options.BonusSystem};
  TKestrelCycle cycle;
  cycle.Login = login.get();
  cycle.Choice = choice.get();
  cycle.CommandLineTest = commandLineTest_;
  cycle.RunTest = [&](const std::string& fileName, const TTakerInfo& taker) {
    Engine().SetTaker(taker);
    return RunTest(Engine(), archive_, passwords_, local, Messages(), fileName);
  };
  cycle.StatItem = [this] { return Engine().StatItem(); };
  cycle.AddRecord = [this](const TStatItem& item) { StoreRecord(item); };
  cycle.Stopping = [this] { return Engine().Stopping(); };
  cycle.Result = ResultWindow();
  RunKestrelSession(cycle);
  login_ = nullptr;
  choice_ = nullptr;
}

}  // namespace orv
