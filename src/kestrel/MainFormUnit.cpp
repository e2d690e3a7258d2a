#include "kestrel/MainFormUnit.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "facets/FacetsApi.h"
#include "kestrel/DemoTest.h"
#include "model/UtilsUnit.h"
#include "session/ChooseTestModel.h"
#include "session/KestrelCycle.h"
#include "session/widgets/ChooseTestFormUnit.h"
#include "session/widgets/LoginFormUnit.h"
#include "session/widgets/ResultFormUnit.h"
#include "settings/SuiteFolder.h"

namespace orv {

TKestrelSetup LoadKestrelSetup() {
  TKestrelSetup setup;
  setup.SuiteFolder = SuiteFolder();
  setup.OptionsFile = SuiteFile(kOptionsFileName);
  LoadOptions(setup.Options, setup.OptionsFile);
  EnsureDemoTest(setup.Options.TestDir, IncludeBackslash(setup.Options.TmpDir) + "KESTRELDEMO" +
                                            std::to_string(::getpid()) + kPathSeparator);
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
}

TfMain::~TfMain() = default;

bool TfMain::SetCommandLineTest(const std::string& fileName) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return false;
  commandLineTest_ = fileName;
  return true;
}

void TfMain::RunSession() {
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
  // A record that cannot be stored is not reported to the test-taker; the
  // store keeps its error code.
  cycle.AddRecord = [this](const TStatItem& item) { store_.AddRecord(item); };
  cycle.Result = ResultWindow();
  RunKestrelSession(cycle);
  login_ = nullptr;
  choice_ = nullptr;
}

}  // namespace orv
