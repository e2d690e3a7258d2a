// Kestrel's main cycle through its real windows: a fresh suite folder gets
// the demo test, a test-taker logs in, picks it, answers every question with
// clicks, drags and keys, and the attempt is found in the statistics store.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "kestrel/DemoTest.h"
#include "kestrel/KestrelTexts.h"
#include "kestrel/MainFormUnit.h"
#include "model/Cp1251.h"
#include "model/FileLock.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatisticUnit.h"
#include "support/SuiteHome.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrel_texts;
using test::TModalScript;

using test::SuiteHome;

QStringList PanelTexts(TfMain& w) {
  QStringList texts;
  for (int i = 0; QWidget* panel = w.AnswersWindow()->List()->Panel(i); ++i)
    texts << panel->findChild<QLabel*>("ALABEL")->text();
  return texts;
}

int PanelWith(TfMain& w, std::string_view text) {
  const QStringList texts = PanelTexts(w);
  for (int i = 0; i < texts.size(); ++i)
    if (texts[i].contains(ToQt(text))) return i;
  ADD_FAILURE() << "no answer " << Cp1251ToUtf8(text) << " in " << texts.join(" | ").toStdString();
  return 0;
}

void ClickAnswer(TfMain& w, std::string_view text) {
  QTest::mouseClick(w.AnswersWindow()->List()->Panel(PanelWith(w, text)), Qt::LeftButton);
}

void Drag(TfMain& w, int from, int onto) {
  QWidget* source = w.AnswersWindow()->List()->Panel(from);
  QTest::mousePress(source, Qt::LeftButton, {}, QPoint(20, 10));
  const QPoint target = w.AnswersWindow()->List()->Panel(onto)->geometry().center() - source->pos();
  QTest::mouseRelease(source, Qt::LeftButton, {}, target);
}

// Answers the demo question on the screen rightly, whichever order the
// questions and answers come in.
void AnswerRightly(TfMain& w, QStringList& asked) {
  const QString question = w.findChild<QLabel*>("lbQuestion")->text();
  asked << question;
  auto* ok = w.AnswersWindow()->findChild<QPushButton*>("btnOk");
  if (question == ToQt(kt::kDemoQ1)) {
    ClickAnswer(w, kt::kDemoQ1Right);
  } else if (question == ToQt(kt::kDemoQ5)) {
    EXPECT_TRUE(w.findChild<QWidget*>("fQuestAttach")->isVisible());
    ClickAnswer(w, kt::kDemoQ5Right);
  } else if (question == ToQt(kt::kDemoQ2)) {
    ClickAnswer(w, kt::kDemoQ2Right1);
    ClickAnswer(w, kt::kDemoQ2Right2);
  } else if (question == ToQt(kt::kDemoQ3)) {
    const std::string_view order[] = {kt::kDemoQ3Step1, kt::kDemoQ3Step2, kt::kDemoQ3Step3,
                                      kt::kDemoQ3Step4};
    for (int i = 0; i < 4; ++i) {
      const int at = PanelWith(w, order[i]);
      if (at != i) Drag(w, at, i);
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(PanelTexts(w)[i].contains(ToQt(order[i])));
  } else if (question == ToQt(kt::kDemoQ4)) {
    auto* field = w.AnswersWindow()->findChild<QPlainTextEdit*>("mmInputAnswer");
    for (QChar c : QStringLiteral("statistic"))
      QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    return;
  } else {
    ADD_FAILURE() << "unexpected question " << question.toStdString();
  }
  ok->click();
}

// Answers each question as it comes up in the main window (when no modal
// window is on top and the engine waits); with a shot name, renders the
// window first and lists its clipped and English texts.
class Answerer : public QObject {
 public:
  explicit Answerer(TfMain& window, QString shots = {}) : window_(window), shots_(shots) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (pending_ || QApplication::activeModalWidget() || !window_.Engine().TimersRunning() ||
          window_.Engine().Outcome() != arNone)
        return;
      pending_ = true;
      QTimer::singleShot(0, this, [this] {
        if (!shots_.isEmpty()) {
          const QString name = shots_ + QStringLiteral("-q%1").arg(asked_.size() + 1);
          EXPECT_TRUE(test::SaveShot(&window_, QStringLiteral(ORV_SCREENSHOTS_DIR), name));
          clipped_ << test::ClippedTexts(&window_) << test::EnglishTexts(&window_);
        }
        AnswerRightly(window_, asked_);
        pending_ = false;
      });
    });
    timer_.start();
  }
  const QStringList& Asked() const { return asked_; }
  const QStringList& Clipped() const { return clipped_; }

 private:
  TfMain& window_;
  QString shots_;
  QStringList clipped_;
  QTimer timer_;
  QStringList asked_;
  bool pending_ = false;
};

// What a teacher sees in a folder (hidden lock files left out).
int VisibleEntries(const std::string& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().front() != '.') ++n;
  return n;
}

TEST(Kestrel, FirstStartPutsTheDemoTestIntoAnEmptyFolderOnly) {
  test::TempDir dir;
  const std::string tests = (dir / "Tests").string() + "/";
  const std::string work = (dir / "work").string() + "/";
  const std::string demo = EnsureDemoTest(tests, work);
  ASSERT_FALSE(demo.empty());
  EXPECT_TRUE(TestFolderHasTests(tests));
  // The picture was only needed while writing; nothing else is left.
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(VisibleEntries(tests), 1);
  EXPECT_FALSE(fs::exists(FileLock::LockFileOf(tests + std::string(kt::kDemoFileName) + ".part")));

  TZipTest zt;
  ASSERT_TRUE(zt.Open(demo, ""));
  EXPECT_EQ(zt.GetCaption(), kt::kDemoTitle);
  ASSERT_EQ(zt.QuestCount(), 5);
  std::set<int> kinds;
  bool picture = false;
  zt.SetTempBase((dir / "read").string());
  zt.ExtractAttaches = true;
  for (int i = 0; i < zt.QuestCount(); ++i) {
    TTestQuestion q;
    zt.ReadQuestion(i, q);
    kinds.insert(q.QuestType);
    if (q.AttachType == atPicture) {
      QImage image(QString::fromStdString(q.AttachFile));
      picture = !image.isNull() && image.width() > 100;
    }
  }
  EXPECT_EQ(kinds, (std::set<int>{qtSingle, qtInput, qtMultiple, qtSequence}));
  EXPECT_TRUE(picture);

  // A second start finds a test and adds nothing.
  EXPECT_TRUE(EnsureDemoTest(tests, work).empty());
  EXPECT_EQ(VisibleEntries(tests), 1);
}

TEST(Kestrel, ANewUserTakesTheDemoTestAndTheRecordIsStoredBeforeTheResult) {
  SuiteHome home;
  TKestrelSetup setup = LoadKestrelSetup();
  setup.Options.TmpDir = (home.path() / "tmp").string() + "/";
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             setup.OptionsFile);
  TfMain main(setup, keeper);
  test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
  main.show();

  bool storedBeforeResult = false;
  TModalScript script;
  script.On("fLogin", [](QWidget* w) {
    test::TypeInto(w, "eFIO", QStringLiteral("Соколова Анна"));
    test::TypeInto(w, "eOtherInfo", QStringLiteral("11 А"));
    test::Press(w, "btnOk");
  });
  script.On("fChooseTest", [](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("lvMain");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), ToQt(kt::kDemoTitle));
    list->setCurrentRow(0);
    test::Press(w, "btnOk");
  });
  // The options ask for the right answer after every question.
  for (int i = 0; i < 5; ++i)
    script.On("fRightAnswer", [](QWidget* w) { test::Press(w, "btnClose"); });
  script.On("fResult", [&](QWidget* w) {
    storedBeforeResult = TStatistic(main.Store().FileName()).Count() == 1;
    EXPECT_TRUE(test::SaveShot(w, QStringLiteral(ORV_SCREENSHOTS_DIR), QStringLiteral("result")));
    test::Press(w, "btnCloseProgram");
  });
  Answerer answerer(main);
  main.RunSession();

  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_EQ(answerer.Asked().size(), 5) << answerer.Asked().join('\n').toStdString();
  EXPECT_TRUE(storedBeforeResult);

  TStatistic store(main.Store().FileName());
  ASSERT_EQ(store.Count(), 1);
  TStatItem item;
  ASSERT_TRUE(store.ReadRecord(0, item));
  EXPECT_EQ(item.FIO, Utf8ToCp1251("Соколова Анна"));
  EXPECT_EQ(item.OtherInf, Utf8ToCp1251("11 А"));
  EXPECT_EQ(item.TestName, kt::kDemoTitle);
  EXPECT_EQ(item.Mark, "500") << Cp1251ToUtf8(item.LogOfTest);
  EXPECT_EQ(item.Interrupt, Utf8ToCp1251("Нет"));
}

// Every window of an attempt, rendered at the two usual screen sizes: no
// text is clipped or cut by its parent, and none is English.
TEST(Kestrel, EveryWindowOfAnAttemptRendersAtBothScreenSizes) {
  SuiteHome home;
  for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
    const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    Rng().Seed(3);  // the same question order at both sizes
    TKestrelSetup setup = LoadKestrelSetup();
    setup.Options.AnimateSpeed = 1;
    const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                               setup.OptionsFile);
    TfMain main(setup, keeper);
    test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
    main.setGeometry(QRect(QPoint(0, 0), size));
    main.show();
    QStringList clipped;
    auto shoot = [&](QWidget* w, const QString& name) {
      EXPECT_TRUE(test::SaveShot(w, QStringLiteral(ORV_SCREENSHOTS_DIR), name + "-" + tag));
      clipped << test::ClippedTexts(w) << test::EnglishTexts(w);
    };
    TModalScript script;
    script.On("fLogin", [&](QWidget* w) {
      test::TypeInto(w, "eFIO", QStringLiteral("Соколова Анна Сергеевна"));
      test::TypeInto(w, "eOtherInfo", QStringLiteral("11 А, гимназия № 3"));
      shoot(w, "login");
      test::Press(w, "btnOk");
    });
    script.On("fChooseTest", [&](QWidget* w) {
      w->findChild<QListWidget*>("lvMain")->setCurrentRow(0);
      shoot(w, "choose");
      test::Press(w, "btnOk");
    });
    for (int i = 0; i < 5; ++i)
      script.On("fRightAnswer", [&, i](QWidget* w) {
        shoot(w, QStringLiteral("right-answer-q%1").arg(i + 1));
        test::Press(w, "btnClose");
      });
    script.On("fResult", [&](QWidget* w) {
      shoot(w, "result");
      test::Press(w, "btnCloseProgram");
    });
    Answerer answerer(main, QStringLiteral("testing-") + tag);
    main.RunSession();
    EXPECT_TRUE(script.Finished()) << tag.toStdString();
    clipped << answerer.Clipped();
    EXPECT_TRUE(clipped.isEmpty()) << tag.toStdString() << ":\n"
                                   << clipped.join('\n').toStdString();
  }
}

TEST(Kestrel, TheCommandLineTestIsUsedOnlyWhenItExists) {
  SuiteHome home;
  const TKestrelSetup setup = LoadKestrelSetup();
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             setup.OptionsFile);
  TfMain main(setup, keeper);
  EXPECT_FALSE(main.SetCommandLineTest((home.path() / "missing.ts2").string()));
  EXPECT_TRUE(main.CommandLineTest().empty());
  const std::string demo = setup.Options.TestDir + std::string(kt::kDemoFileName);
  EXPECT_TRUE(main.SetCommandLineTest(demo));

  // No test choice window: after the login the command-line test runs at
  // once; interrupting it stores the attempt as interrupted.
  TModalScript script;
  script.On("fLogin", [&](QWidget* w) {
    EXPECT_EQ(main.ChoiceWindow(), nullptr);
    test::TypeInto(w, "eFIO", QStringLiteral("Петров Пётр"));
    test::TypeInto(w, "eOtherInfo", QStringLiteral("9 Б"));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });  // interrupt: OK
  script.On("fResult", [](QWidget* w) { test::Press(w, "btnStartNewTest"); });
  script.On("fLogin", [&](QWidget* w) {
    // Emptied after the attempt.
    EXPECT_TRUE(w->findChild<QLineEdit*>("eFIO")->text().isEmpty());
    test::Press(w, "btnCancel");
  });
  test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
  main.show();
  bool interrupted = false;
  QTimer interrupter;
  interrupter.setInterval(0);
  QObject::connect(&interrupter, &QTimer::timeout, [&] {
    if (!interrupted && !QApplication::activeModalWidget() && main.Engine().TimersRunning()) {
      interrupted = true;
      QTimer::singleShot(0, &main, [&] { main.findChild<QPushButton*>("btnInterrupt")->click(); });
    }
  });
  interrupter.start();
  main.RunSession();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  TStatistic store(main.Store().FileName());
  ASSERT_EQ(store.Count(), 1);
  TStatItem item;
  ASSERT_TRUE(store.ReadRecord(0, item));
  EXPECT_EQ(item.Interrupt, Utf8ToCp1251("Да"));
}

// The demo test comes with the suite's first run only: a teacher who deletes
// it does not get it back, and a folder that has tests gets none.
TEST(Kestrel, TheDemoTestIsPlacedOnTheFirstRunOnly) {
  struct Case {
    const char* name;
    bool testsBefore;  // the folder holds a test of its own before the first run
  } cases[] = {{"empty folder", false}, {"folder with a test", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteHome home;
    const fs::path tests = home.path() / "Tests";
    if (c.testsBefore) {
      fs::create_directories(tests);
      test::WriteFileBytes(tests / "own.ts2", "x");
    }
    const TKestrelSetup first = LoadKestrelSetup();
    const fs::path demo = tests / std::string(kt::kDemoFileName);
    EXPECT_EQ(fs::exists(demo), !c.testsBefore);
    EXPECT_TRUE(ReadFirstRunMark(first.OptionsFile, kDemoTestMark));

    // Another program saves the options: the mark stays.
    TGlobalOptions options;
    LoadOptions(options, first.OptionsFile);
    options.BonusSystem = 100;
    ASSERT_TRUE(SaveOptions(options, first.OptionsFile));

    fs::remove_all(tests);
    const TKestrelSetup second = LoadKestrelSetup();
    EXPECT_FALSE(fs::exists(demo));
    EXPECT_EQ(second.Options.BonusSystem, 100);
  }
}

// The first step of a script: a test-taker logs in.
void LogIn(TModalScript& script) {
  script.On("fLogin", [](QWidget* w) {
    test::TypeInto(w, "eFIO", QStringLiteral("Петров Пётр"));
    test::TypeInto(w, "eOtherInfo", QStringLiteral("9 Б"));
    test::Press(w, "btnOk");
  });
}

// Runs the session on the command-line demo test; `during` acts once the
// first question waits for its answer.
void RunOneAttempt(TfMain& main, const std::function<void()>& during) {
  test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
  main.show();
  bool acted = false;
  QTimer actor;
  actor.setInterval(0);
  QObject::connect(&actor, &QTimer::timeout, [&] {
    if (!acted && !QApplication::activeModalWidget() && main.Engine().TimersRunning()) {
      acted = true;
      QTimer::singleShot(0, &main, during);
    }
  });
  actor.start();
  main.RunSession();
}

// With the store unwritable the attempt is not shown as if all were well:
// a message names the store and the reason, and the record waits in the
// spool until an addition can be made.
TEST(Kestrel, ARecordTheStoreRefusesIsReportedAndKeptInTheSpool) {
  SuiteHome home;
  // A folder where the store should be: no program can replace it by a file.
  fs::create_directories(home.path() / "Statistic.dat");
  const TKestrelSetup setup = LoadKestrelSetup();
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             setup.OptionsFile);
  TfMain main(setup, keeper);
  ASSERT_TRUE(main.SetCommandLineTest(setup.Options.TestDir + std::string(kt::kDemoFileName)));
  TModalScript script;
  LogIn(script);
  QString said;
  script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });  // interrupt: OK
  script.On("QMessageBox", [&](QWidget* box) {
    said = test::MessageText(box);
    test::AnswerMessage(box);
  });
  script.On("fResult", [](QWidget* w) { test::Press(w, "btnCloseProgram"); });
  RunOneAttempt(main, [&] { main.findChild<QPushButton*>("btnInterrupt")->click(); });
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();

  const std::string spool = (home.path() / "Statistic.spool").string();
  EXPECT_TRUE(said.contains(QString::fromStdString((home.path() / "Statistic.dat").string())))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("находится папка"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QString::fromStdString(spool))) << said.toStdString();

  // Once the store can be written, the next record brings the spooled one.
  fs::remove(home.path() / "Statistic.dat");
  TStatistic store((home.path() / "Statistic.dat").string());
  store.SpoolFile = spool;
  ASSERT_TRUE(store.AddRecord(TStatItem{}));
  ASSERT_EQ(store.Count(), 2);
  TStatItem item;
  ASSERT_TRUE(store.ReadRecord(0, item));
  EXPECT_EQ(item.FIO, Utf8ToCp1251("Петров Пётр"));
  EXPECT_EQ(item.Interrupt, Utf8ToCp1251("Да"));
}

// SIGTERM, SIGINT or SIGHUP during an attempt: the attempt is stored as
// interrupted and the program ends without the result window; on the login
// window the program just ends.
TEST(Kestrel, ATerminationSignalStoresTheRunningAttemptAsInterrupted) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    SuiteHome home;
    const TKestrelSetup setup = LoadKestrelSetup();
    const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                               setup.OptionsFile);
    TfMain main(setup, keeper);
    ASSERT_TRUE(main.SetCommandLineTest(setup.Options.TestDir + std::string(kt::kDemoFileName)));
    TModalScript script;
    LogIn(script);
    RunOneAttempt(main, [&] { ::raise(signalNumber); });
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();

    TStatistic store(main.Store().FileName());
    ASSERT_EQ(store.Count(), 1);
    TStatItem item;
    ASSERT_TRUE(store.ReadRecord(0, item));
    EXPECT_EQ(item.Interrupt, Utf8ToCp1251("Да"));
    EXPECT_NE(item.LogOfTest.find(Utf8ToCp1251("Тест прерван пользователем")), std::string::npos);
  }

  SuiteHome home;
  const TKestrelSetup setup = LoadKestrelSetup();
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             setup.OptionsFile);
  TfMain main(setup, keeper);
  TModalScript script;
  script.On("fLogin", [](QWidget*) { ::raise(SIGTERM); });
  main.show();
  main.RunSession();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(TStatistic(main.Store().FileName()).Count(), 0);
}

}  // namespace
}  // namespace orv
