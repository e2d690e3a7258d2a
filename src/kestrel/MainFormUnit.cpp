#include "kestrel/MainFormUnit.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "facets/FacetsApi.h"
#include "kestrel/DemoTest.h"
#include "kestrel/KestrelTexts.h"
#include "model/Cp1251.h"
#include "model/Random.h"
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

bool TfMain::StoreRecord(const TStatItem& item) {
  if (store_.AddRecord(item)) {
    // The store's upkeep waits until the result is on the screen.
    QTimer::singleShot(0, this, [this] { store_.Compact(); });
    return true;
  }
  const std::string path = Utf8ToCp1251(store_.FileName());
  std::string text = FormatText(kestrel_texts::kRecordNotStored, path,
                                StoreWriteFailureReason(store_.FileName(), store_.LastError()));
  text += "\r\n\r\n";
  text += store_.Spooled ? FormatText(kestrel_texts::kRecordSpooled, Utf8ToCp1251(store_.SpoolFile))
                         : std::string(kestrel_texts::kRecordLost);
  if (Engine().Stopping()) {
    // No one is there to close a message box: the program is ending.
    std::fprintf(stderr, "%s\n", Cp1251ToUtf8(RemoveCR(text)).c_str());
    return store_.Spooled;
  }
  Messages().Show(text, std::string(session_texts::kCaptionError), TMsgIcon::Error,
                  TMsgButtons::Ok);
  return store_.Spooled;
}

bool TfMain::RunJournaledTest(const std::string& fileName, const TTakerInfo& taker,
                              const TLocalOptions& local) {
  Engine().SetTaker(taker);
  TJournalStart start;
  start.TestFile = fileName;
  start.Taker = taker;
  start.Seed =
      (static_cast<std::uint64_t>(Rng().Below(0xFFFFFFFFU)) << 32) | Rng().Below(0xFFFFFFFFU);
  start.StartTime = JournalNow();
  std::string error;
  // Without a journal (a read-only folder) the attempt runs all the same.
  const bool journaled = !fileName.empty() && IdentifyTest(fileName, start.Test) &&
                         journal_.Create(setup_.SuiteFolder, error);
  const bool ran = RunTest(Engine(), archive_, passwords_, local, Messages(), fileName,
                           [&](TQuestionSource& source) {
                             if (!journaled) {
                               Engine().RunAttempt(source);
                               return;
                             }
                             TJournalingSource journaling(source, Engine(), journal_, start);
                             Engine().RunAttempt(journaling);
                           });
  if (!ran) journal_.Remove();
  return ran;
}

bool TfMain::ResumeAttempt(TOrphanJournal&& orphan, const TJournalReplay& replay,
                           const TRejudged& judged, const TLocalOptions& local) {
  const std::int64_t now = JournalNow();
  const TResumeState state = PrepareResume(replay, judged, now, setup_.Options.BreakTimeCounts);
  std::string error;
  journal_.Adopt(std::move(orphan), replay.ValidBytes, setup_.SuiteFolder, error);
  Engine().SetTaker(replay.Start.Taker);
  // The settings and the bonus are the options' and the test's, as judged.
  return RunTest(Engine(), archive_, passwords_, local, Messages(), replay.Start.TestFile,
                 [&](TQuestionSource& source) {
                   TJournalingSource journaling(source, Engine(), journal_, replay.Start);
                   journaling.SetResume(judged.Draws, BreakSeconds(replay, now),
                                        setup_.Options.BreakTimeCounts);
                   Engine().ResumeAttempt(journaling, state);
                 });
}

bool TfMain::DealWithLostAttempts(const TLocalOptions& local) {
  for (TOrphanJournal& orphan : FindOrphanJournals(setup_.SuiteFolder)) {
    if (Engine().Stopping()) return false;
    TJournalReplay replay;
    std::string error;
    const TJournalRead read = ReadJournal(orphan.Path(), replay, error);
    if (read == TJournalRead::NoStart && replay.Invalid.empty()) {
      // Torn before its first record: there is no attempt to speak of.
      orphan.Remove();
      continue;
    }
    if (read != TJournalRead::Read) {
      // Not read at all (too large, not a regular file, a start record of
      // another layout): kept aside for whoever looks into it, and the
      // start goes on.
      const std::string path = orphan.Path();
      const std::string aside = orphan.SetAside(error);
      std::fprintf(stderr, "%s\n", error.c_str());
      if (!aside.empty())
        Messages().Show(JournalAsideNote(read, path, aside),
                        std::string(kestrel_texts::kResumeCaption), TMsgIcon::Warning,
                        TMsgButtons::Ok);
      continue;
    }
    // The journal proves nothing by itself: its answers are judged again.
    const TJournalTest test = CheckJournalTest(replay);
    const TRejudged judged =
        Rejudge(replay, archive_, passwords_, local, test != TJournalTest::Missing);
    const TResumeChoice choice = ResumeChoiceFor(replay, test, judged, setup_.Options.AllowResume);
    bool resume = false;
    if (choice == TResumeChoice::Offer) {
      const std::string text = FormatText(
          kestrel_texts::kResumeQuestion, replay.Start.Taker.FIO, replay.Start.Taker.OtherInfo,
          judged.Record.TestName, static_cast<int>(judged.AnsweredCount),
          static_cast<int>(judged.QuestionCount), StatDurationText(judged.State.ElapsedSeconds));
      resume = Messages().Show(text, std::string(kestrel_texts::kResumeCaption), TMsgIcon::Question,
                               TMsgButtons::OkCancel);
    }
    if (resume) {
      if (ResumeAttempt(std::move(orphan), replay, judged, local)) {
        StoreRecord(Engine().StatItem());
        journal_.Remove();
        if (Engine().Stopping() || !ResultWindow()->AskAgain()) return false;
      } else {
        // The test could not be opened (gone since the offer, or its
        // password changed): as a changed test.
        StoreRecord(InterruptedRecord(replay, judged, JournalNow(),
                                      StoredReason(TResumeChoice::TestChanged)));
        journal_.Remove();
      }
      continue;
    }
    // A record that could not be stored anywhere leaves its journal for
    // the next start.
    if (StoreRecord(InterruptedRecord(replay, judged, JournalNow(), StoredReason(choice))))
      orphan.Remove();
  }
  return true;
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
  if (!DealWithLostAttempts(local)) {
    login_ = nullptr;
    choice_ = nullptr;
    return;
  }

  TKestrelCycle cycle;
  cycle.Login = login.get();
  cycle.Choice = choice.get();
  cycle.CommandLineTest = commandLineTest_;
  cycle.RunTest = [&](const std::string& fileName, const TTakerInfo& taker) {
    return RunJournaledTest(fileName, taker, local);
  };
  cycle.StatItem = [this] { return Engine().StatItem(); };
  cycle.AddRecord = [this](const TStatItem& item) {
    StoreRecord(item);
    // Stored, spooled or reported lost: the attempt is over either way.
    journal_.Remove();
  };
  cycle.Stopping = [this] { return Engine().Stopping(); };
  cycle.Result = ResultWindow();
  RunKestrelSession(cycle);
  login_ = nullptr;
  choice_ = nullptr;
}

}  // namespace orv
