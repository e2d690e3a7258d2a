// Kestrel after a crash: the journal of an attempt whose program is gone is
// found at start; the test-taker goes on with it (OK) or has it stored as
// interrupted (Cancel); the options may forbid going on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "kestrel/MainFormUnit.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/Screenshots.h"
#include "session/AttemptJournal.h"
#include "session/ScriptedTaker.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatisticUnit.h"
#include "support/SuiteHome.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TModalScript;

// Converts a UTF-8 literal to CP1251, the encoding in which the test file and the statistics
// records are compared below.
std::string W(const char* utf8) {
  return Utf8ToCp1251(utf8);
}

using test::SuiteHome;

// Answers every password request with an empty string, whatever test file is asked about.
class NoPasswords : public TPasswordLookup {
 public:
  std::string PasswordFor(const std::string&) override { return {}; }
};

// Prior is narrowed to std::int8_t, so values outside -128..127 would wrap; the callers here pass
// only 10 and 0.
TTestAnswer Answer(const char* text, int prior) {
  TTestAnswer a;
  a.Text = text;
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

// Counts only entries directly in the folder whose last extension is ".journal"; a file renamed to
// "x.journal.set-aside" has the extension ".set-aside" and is not counted.
int Journals(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".journal") ++n;
  return n;
}

// A suite folder with a three-question test and the journal of an attempt
// at it that died on its second question (one answered).
struct LostAttempt {
  // The options are saved before anything else so that the TfMain built later reads this
  // AllowResume from the options file.
  explicit LostAttempt(bool allowResume = true) {
    setup = LoadKestrelSetup();
    setup.Options.AllowResume = allowResume;
    setup.Options.UseGlobalSettings = false;  // the test's own settings
    EXPECT_TRUE(SaveOptions(setup.Options, setup.OptionsFile));
    // The test file must exist before IdentifyTest is called on it further down.
    test = setup.Options.TestDir + "resume.ts2";
    TZipTest t;
    EXPECT_TRUE(t.CreateNew(test, ""));
    EXPECT_TRUE(t.Open(test, ""));
    EXPECT_TRUE(t.SetCaption(W("Повторение")));
    TTestSettings settings;
    settings.QuestsCount = 3;
    settings.QuestsByOrder = true;
    settings.ShowRightAnswer = 0;
    settings.GlobalTimeLimit = 0;
    t.WriteSettings(settings);
    // Each of the three questions has the same two answers, "a" with Prior 10 and "b" with Prior
    // 0.
    for (int i = 0; i < 3; ++i) {
      TTestQuestion q;
      q.Text = W("Вопрос ") + std::to_string(i + 1);
      q.QuestType = qtSingle;
      q.Priority = 1;
      q.Answers = {Answer("a", 10), Answer("b", 0)};
      t.AddQuestion(q);
    }
    // The attempt: answered, then the program "died" (the journal is left
    // as it was, its lock let go, when the journal object goes).
    TZipTest zip;
    TZipTestArchive archive(zip);
    NoPasswords passwords;
    // The script answers one question and then interrupts; its Wait of 12 is the time later
    // reported as "0 мин 12 сек" in both the resume offer and the stored TimeOfTest.
    TTakeAction first;
    first.Action = TTakeAction::Choose;
    first.Answers = {1};
    first.Wait = 12;
    TTakeAction stop;
    stop.Action = TTakeAction::Interrupt;
    TScriptedAttempt attempt({first, stop});
    const TTakerInfo taker{W("ФИО"), W("Орлова Анна"), setup.Options.LogoAdditionField, W("10 А")};
    attempt.Engine.SetTaker(taker);
    // The journal is created in the suite folder, which is the folder where the tests expect
    // Journals to find exactly one file after construction.
    TAttemptJournal journal;
    std::string error;
    EXPECT_TRUE(journal.Create(setup.SuiteFolder, error)) << error;
    TJournalStart start;
    start.TestFile = test;
    EXPECT_TRUE(IdentifyTest(test, start.Test));
    start.Taker = taker;
    // A fixed seed keeps the journal's start the same on every run.
    start.Seed = 99;
    start.StartTime = JournalNow();
    const TLocalOptions local{setup.Options.UseGlobalSettings, setup.Options.TestSettings,
                              setup.Options.BonusSystem};
    // The callback wraps the question source in a TJournalingSource, so every step of the scripted
    // attempt is written to the journal while the engine runs it.
    EXPECT_TRUE(RunTest(attempt.Engine, archive, passwords, local, attempt.Taker, test,
                        [&](TQuestionSource& source) {
                          TJournalingSource journaling(source, attempt.Engine, journal, start);
                          attempt.Engine.RunAttempt(journaling);
                        }));
  }
  TKestrelSetup setup;
  std::string test;
};

// Reopens the store by file name rather than reusing the window's object. Record 0 is read even
// when the count check fails, so the later expectations still report what was stored.
TStatItem OnlyRecord(const TfMain& main) {
  TStatistic store(main.Store().FileName());
  EXPECT_EQ(store.Count(), 1);
  TStatItem item;
  EXPECT_TRUE(store.ReadRecord(0, item));
  return item;
}

TEST(KestrelResume, TheTestTakerGoesOnWithTheLostAttempt) {
  SuiteHome home;
  LostAttempt lost;
  ASSERT_EQ(Journals(home.path()), 1);
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             lost.setup.OptionsFile);
  TfMain main(lost.setup, keeper);
  // A command-line test is set, so after the resume no test choice window is expected in the
  // script.
  ASSERT_TRUE(main.SetCommandLineTest(lost.test));
  TModalScript script;
  QString offer;
  // The only message box expected is the resume offer. Its text is kept for the checks after the
  // session ends.
  script.On("QMessageBox", [&](QWidget* box) {
    offer = test::MessageText(box);
    EXPECT_TRUE(test::SaveShot(box, QStringLiteral(ORV_SCREENSHOTS_DIR), "resume-offer"));
    EXPECT_TRUE(test::ClippedTexts(box).isEmpty())
        << test::ClippedTexts(box).join('|').toStdString();
    test::AnswerMessage(box);  // OK: go on
  });
  script.On("fResult", [](QWidget* w) { test::Press(w, "btnCloseProgram"); });
  // Each question that waits is answered with its first answer.
  test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
  int answered = 0;
  QTimer answerer;
  answerer.setInterval(0);
  // The zero-interval timer polls on each loop turn. It answers only when no modal window is up,
  // the engine's timers run and no outcome is set yet, so each waiting question is counted exactly
  // once.
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() || !main.Engine().TimersRunning() ||
        main.Engine().Outcome() != arNone)
      return;
    ++answered;
    main.Engine().AnswerGiven();
  });
  answerer.start();
  main.show();
  main.RunSession();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();

  for (const char* part : {"Продолжение тестирования", "Орлова Анна (10 А)", "Тест: Повторение",
                           "Отвечено вопросов: 1 из 3", "Затрачено времени: 0 мин 12 сек"})
    EXPECT_TRUE(offer.contains(QString::fromUtf8(part))) << part << "\n" << offer.toStdString();
  EXPECT_EQ(answered, 2);  // the second question again, and the third
  const TStatItem item = OnlyRecord(main);
  EXPECT_EQ(item.Interrupt, W("Нет"));
  EXPECT_EQ(item.FIO, W("Орлова Анна"));
  const std::string log = Cp1251ToUtf8(item.LogOfTest);
  EXPECT_NE(log.find("Перерыв в тестировании: "), std::string::npos) << log;
  EXPECT_NE(log.find("Вопрос 1"), std::string::npos);
  EXPECT_NE(log.find("Вопрос 3"), std::string::npos);
  // The second question's first showing is not in the record: it was asked again.
  EXPECT_EQ(log.find("Вопрос 2"), log.rfind("Вопрос 2")) << log;
  EXPECT_EQ(Journals(home.path()), 0);
}

TEST(KestrelResume, DeclinedOrForbiddenIsStoredAsInterrupted) {
  struct Case {
    bool allow;
    const char* reason;
  } cases[] = {{true, "Попытка после сбоя сохранена как прерванная"},
               {false, "Продолжение попытки после сбоя запрещено настройками"}};
  // With allow true a resume offer appears and Cancel is clicked. With allow false no box is
  // scripted, so any offer shown would land in Unexpected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    SuiteHome home;
    LostAttempt lost(c.allow);
    const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                               lost.setup.OptionsFile);
    TfMain main(lost.setup, keeper);
    TModalScript script;
    if (c.allow)
      script.On("QMessageBox", [](QWidget* box) {
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click();
      });
    // Then the usual login window: the program is closed there.
    script.On("fLogin", [](QWidget*) { ::raise(SIGTERM); });
    main.show();
    main.RunSession();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    const TStatItem item = OnlyRecord(main);
    EXPECT_EQ(item.Interrupt, W("Да"));
    EXPECT_EQ(item.Mark, "500");
    EXPECT_EQ(item.TimeOfTest, W("0 мин 12 сек"));
    EXPECT_NE(Cp1251ToUtf8(item.LogOfTest).find(c.reason), std::string::npos);
    EXPECT_EQ(Journals(home.path()), 0);
  }
}

TEST(KestrelResume, AJournalTooLargeToReadIsSetAsideAndTheStartGoesOn) {
  SuiteHome home;
  TKestrelSetup setup = LoadKestrelSetup();
  // 3 GB of nothing: reading it would cost seconds and gigabytes.
  const fs::path journal = fs::path(setup.SuiteFolder) / "Attempt-7.journal";
  const int fd = ::open(journal.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // off_t{3} << 30 is 3,221,225,472 bytes. ftruncate sets that length without writing any data.
  ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
  ::close(fd);
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             setup.OptionsFile);
  TfMain main(setup, keeper);
  TModalScript script;
  QString note;
  script.On("QMessageBox", [&](QWidget* box) {
    note = test::MessageText(box);
    test::AnswerMessage(box);
  });
  // The usual login window follows: the program is closed there.
  script.On("fLogin", [](QWidget*) { ::raise(SIGTERM); });
  main.show();
  main.RunSession();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(note.contains(QString::fromUtf8("больше 4 МБ"))) << note.toStdString();
  // The message must name the new path, the journal's own path with ".set-aside" appended.
  EXPECT_TRUE(note.contains(QString::fromStdString(journal.string() + ".set-aside")))
      << note.toStdString();
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(fs::exists(journal.string() + ".set-aside"));
  // The renamed file is no longer counted as a journal, and no record was made from it.
  EXPECT_EQ(Journals(home.path()), 0);
  TStatistic store(main.Store().FileName());
  EXPECT_EQ(store.Count(), 0);
}

}  // namespace
}  // namespace orv
