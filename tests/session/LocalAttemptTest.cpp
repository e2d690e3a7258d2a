// Whole attempts on real test archives, driven by the scripted taker, with
// the record stored in a real statistics store and read back.

#include <gtest/gtest.h>

#include "SessionFakes.h"
#include "TakeActions.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "session/LocalQuestionSource.h"
#include "session/ScriptedTaker.h"
#include "session/TestCheck.h"
#include "session/ZipTestArchive.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::Answer;
using test::Question;

// Test texts are kept in CP1251, so every UTF-8 literal that reaches the archive, the taker fields
// or a compared message goes through this conversion first.
std::string W(const char* utf8) {
  return Utf8ToCp1251(utf8);
}

// Creates a fresh archive, reopens it with the same password, names it "Геометрия" (which
// ExpectCommonFields expects as TestName), writes the settings and appends the questions in order.
// LastError must stay 0 after each question. An ASSERT failure here returns only from MakeTest, so
// the caller keeps running on a partly built archive.
void MakeTest(const std::string& path, const TTestSettings& settings,
              const std::vector<TTestQuestion>& questions, const std::string& password = "") {
  TZipTest t;
  ASSERT_TRUE(t.CreateNew(path, password));
  ASSERT_TRUE(t.Open(path, password));
  ASSERT_TRUE(t.SetCaption("Геометрия"_w));
  t.WriteSettings(settings);
  for (const auto& q : questions) {
    t.AddQuestion(q);
    ASSERT_EQ(t.LastError(), 0);
  }
}

using test::Act;

// Per-test fixture. The constructor fixes the locale's date and time formats that the DateOfTest
// string depends on, and the FixedClock member supplies the clock. Tests change settings or
// questions before calling Run, because Run builds the archive from them at that point.
struct LocalRun {
  LocalRun() {
    SetLocale(LocaleFormats{'.', "%d.%m.%Y", "%H:%M:%S"});
    settings.QuestsByOrder = true;
    settings.AnswersByOrder = false;  // shuffled: the taker names answers by number
    settings.ShowRightAnswer = 0;
    settings.MissedCount = -1;
    // One question of each kind. The trailing 2 on the multiple-choice question is its priority,
    // which gives it double weight in the running mark (see the arithmetic in AllAnswered).
    questions = {
        Question(W("Углов в треугольнике?"), qtSingle,
                 {Answer("2", 0), Answer("3", 10), Answer("4", 0)}),
        Question(W("Простые числа"), qtMultiple, {Answer("2", 5), Answer("4", -5), Answer("5", 5)},
                 2),
        Question(W("По возрастанию"), qtSequence, {Answer("a", 1), Answer("b", 2), Answer("c", 3)}),
        Question(W("Столица"), qtInput, {Answer(W("Москва"), 10)}),
    };
  }
  // Runs one attempt and stores its record; returns the record read back.
  TStatItem Run(std::vector<TTakeAction> actions) {
    // Every call rebuilds geo.ts2 in the fixture's temporary folder from the current settings and
    // questions.
    const std::string path = (dir / "geo.ts2").string();
    MakeTest(path, settings, questions);
    TZipTest zip;
    zip.CleanTempOnRead = true;
    TZipTestArchive archive(zip);
    test::MapPasswords passwords;
    TScriptedAttempt attempt(std::move(actions));
    TSessionEngine& engine = attempt.Engine;
    TScriptedTaker& taker = attempt.Taker;
    engine.SetTaker({W("ФИО"), W("Петров"), W("Группа"), W("7Б")});
    TLocalOptions options;
    options.BonusSystem = 100;
    // BonusSystem 100 comes back as the text "100" in BonusSys, which ExpectCommonFields checks.
    EXPECT_TRUE(RunTest(engine, archive, passwords, options, taker, path));
    // The attempt is local to Run, so the leftover action count, the right-answer display and the
    // result are copied into fields before it goes out of scope.
    leftOver = taker.ActionsLeft();
    right = attempt.RightAnswer;
    result = attempt.Result;
    // The record is written by one store and read by a second store opened on the same file with
    // the same ProgID. The comparison therefore goes through the file, not through the in-memory
    // state.
    TStatistic store((dir / "Statistic.dat").string());
    store.ProgID = ".abcde";
    EXPECT_TRUE(store.AddRecord(engine.StatItem()));
    TStatistic reread((dir / "Statistic.dat").string());
    reread.ProgID = ".abcde";
    TStatItem item;
    EXPECT_TRUE(reread.ReadRecord(reread.Count() - 1, item));
    // Compares the first ten fields through the member-pointer table and prints the field's name
    // on a mismatch.
    for (std::size_t i = 0; i < 10; ++i)
      EXPECT_EQ(item.*kStatItemFields[i], engine.StatItem().*kStatItemFields[i])
          << kStatItemFieldNames[i];
    EXPECT_FALSE(item.OtherComputer);
    return item;
  }
  // Checks the fields that do not depend on the answers. The date, the time and the first log line
  // all come from the fixed clock at 09:07:30.
  void ExpectCommonFields(const TStatItem& s) {
    EXPECT_EQ(s.FIO, "Петров"_w);
    EXPECT_EQ(s.OtherInf, "7Б"_w);
    EXPECT_EQ(s.TestName, "Геометрия"_w);
    EXPECT_EQ(s.DateOfTest, "05.03.2024 09:07:30");
    EXPECT_EQ(s.BonusSys, "100");
    EXPECT_EQ(s.HostName, "LocalHost (127.0.0.1)");
    EXPECT_TRUE(s.LogOfTest.starts_with(W("09:07:30 Начало тестирования\r\n")))
        << Cp1251ToUtf8(s.LogOfTest);
  }

  test::FixedClock clock;
  test::TempDir dir;
  TTestSettings settings;
  std::vector<TTestQuestion> questions;
  // Filled by Run so that tests can inspect the attempt's windows after it ends.
  THeadlessRightAnswer right;  // what the last Run showed
  THeadlessResult result;
  // Number of scripted actions the attempt never used.
  std::size_t leftOver = 0;
};

std::string Utf8(const std::string& s) {
  return Cp1251ToUtf8(s);
}

// Seed 3 fixes the answer shuffle, so the script's answer numbers always name the same answers.
// The third argument of Act is the time spent: 10 + 20 + 0 + 4 gives the 34 seconds expected
// below.
TEST(LocalAttempt, AllAnswered) {
  Rng().Seed(3);
  LocalRun r;
  TTakeAction typed = Act(TTakeAction::Type, {}, 4);
  // Case and surrounding spaces differ from the key "Москва", yet the mark still rises from 50 to
  // 60. The log keeps the raw text in brackets.
  typed.Text = "  москва "_w;
  const TStatItem s =
      r.Run({Act(TTakeAction::Choose, {2}, 10), Act(TTakeAction::Choose, {1, 2}, 20),
             Act(TTakeAction::Order, {1, 2, 3}), typed});
  r.ExpectCommonFields(s);
  // Marks: 100; (100 + 0 * 2) / 3 = 33; (100 + 100) / 4 = 50; (200 + 100) / 5 = 60.
  EXPECT_EQ(s.Mark, "60");
  EXPECT_EQ(s.TimeOfTest, "0 мин 34 сек"_w);
  EXPECT_EQ(s.Interrupt, "Нет"_w);
  const std::string log = Utf8(s.LogOfTest);
  EXPECT_NE(log.find("Задан вопрос \"Простые числа\"\r\n09:07:30 Приоритет вопроса 2"),
            std::string::npos);
  EXPECT_NE(log.find("Предварительная оценка 100\r\n"), std::string::npos);
  EXPECT_NE(log.find("Предварительная оценка 33\r\n"), std::string::npos);
  EXPECT_NE(log.find("Предварительная оценка 50\r\n"), std::string::npos);
  EXPECT_NE(log.find("[  москва ]"), std::string::npos);
  EXPECT_TRUE(log.ends_with("Предварительная оценка 60\r\n"));
  EXPECT_EQ(r.result.mark, 60);
  EXPECT_EQ(r.leftOver, 0u);
}

// The 15-second limit applies to each question because TimeLimitForAlTest is off. With Ok false
// the right variant is selected but never confirmed. ShowRightAnswer 2 makes the right answer
// appear, and `shown` is checked to be 2. The Interrupt stops the attempt after two questions.
TEST(LocalAttempt, QuestionTimeOut) {
  LocalRun r;
  r.settings.GlobalTimeLimit = 15;
  r.settings.ShowRightAnswer = 2;
  TTakeAction chosen = Act(TTakeAction::Choose, {2});
  chosen.Ok = false;
  const TStatItem s = r.Run({chosen, Act(TTakeAction::None, {}, 20), Act(TTakeAction::None, {}, 40),
                             Act(TTakeAction::Interrupt)});
  r.ExpectCommonFields(s);
  // First: timed out with the right variant selected (100); second: timed out
  // with nothing (0, priority 2): 100 / 3 = 33.
  EXPECT_EQ(s.Mark, "33");
  EXPECT_EQ(s.TimeOfTest, "0 мин 30 сек"_w);
  EXPECT_EQ(s.Interrupt, "Да"_w);
  EXPECT_EQ(r.right.shown, 2);
  const std::string log = Utf8(s.LogOfTest);
  // After a time-out, the log still lists the unconfirmed selection as the user's answer.
  EXPECT_NE(log.find("09:07:30 Время, отпущенное на вопрос, истекло\r\n09:07:30 Ответ "
                     "пользователя:\r\n----\r\n - [3]"),
            std::string::npos);
}

// With TimeLimitForAlTest the 60 seconds cover the whole attempt. The first question uses 50 of
// them, so the second question's 30 seconds run past the limit, and the total is capped at 1 min 0
// sec.
TEST(LocalAttempt, WholeTestTimeOut) {
  LocalRun r;
  r.settings.GlobalTimeLimit = 60;
  r.settings.TimeLimitForAlTest = true;
  const TStatItem s =
      r.Run({Act(TTakeAction::Choose, {2}, 50), Act(TTakeAction::Choose, {1, 3}, 30)});
  r.ExpectCommonFields(s);
  EXPECT_EQ(s.Mark, "100");  // the second question is not judged
  EXPECT_EQ(s.TimeOfTest, "1 мин 0 сек"_w);
  EXPECT_EQ(s.Interrupt, "Нет"_w);
  const std::string log = Utf8(s.LogOfTest);
  EXPECT_TRUE(log.ends_with("Время, отпущенное на тестирование, истекло\r\n"));
  // No preliminary mark appears anywhere after the second question's text.
  EXPECT_EQ(log.find("Предварительная оценка", log.find("Простые числа")), std::string::npos);
}

// Only the first two questions are kept. The skipped first question is asked again after the
// second. The Skip action carries no time, so 5 + 5 gives 10 seconds.
TEST(LocalAttempt, SkipAndReturn) {
  LocalRun r;
  r.questions.resize(2);
  TTakeAction skip = Act(TTakeAction::Skip);
  const TStatItem s =
      r.Run({skip, Act(TTakeAction::Choose, {1, 3}, 5), Act(TTakeAction::Choose, {1}, 5)});
  r.ExpectCommonFields(s);
  EXPECT_EQ(s.Mark, "67");  // 2 * 100 / 3, then 0 of priority 1
  EXPECT_EQ(s.TimeOfTest, "0 мин 10 сек"_w);
  const std::string log = Utf8(s.LogOfTest);
  const std::size_t skipped = log.find("Вопрос пропущен пользователем");
  ASSERT_NE(skipped, std::string::npos);
  EXPECT_LT(log.find("Углов"), skipped);
  EXPECT_NE(log.find("Углов", skipped), std::string::npos);  // asked again at the end
}

// The interrupt comes after the first answer. Its 2 seconds still count (3 + 2 = 5), and the third
// action is never used.
TEST(LocalAttempt, Interrupted) {
  LocalRun r;
  const TStatItem s = r.Run({Act(TTakeAction::Choose, {2}, 3), Act(TTakeAction::Interrupt, {}, 2),
                             Act(TTakeAction::Choose, {1})});
  r.ExpectCommonFields(s);
  EXPECT_EQ(s.Mark, "100");
  EXPECT_EQ(s.TimeOfTest, "0 мин 5 сек"_w);
  EXPECT_EQ(s.Interrupt, "Да"_w);
  EXPECT_TRUE(r.result.interrupted);
  EXPECT_EQ(r.leftOver, 1u);
  EXPECT_TRUE(Utf8(s.LogOfTest).ends_with("Тест прерван пользователем\r\n"));
}

// Each case builds a fresh fixture and archive, and the first question is single-choice with three
// answers. A misfitting first action must throw TTakeError whose text names the problem and the
// action's position.
TEST(ScriptedTaker, ActionsThatDoNotFitAreRefused) {
  const struct {
    TTakeAction action;
    std::string message;
  } cases[] = {
      {Act(TTakeAction::Choose, {4}), "the question has no answer 4 (it has 3)"},
      {Act(TTakeAction::Choose, {1, 2}), "only one answer can be chosen"},
      {Act(TTakeAction::Order, {1, 2, 3}), "the answers are not put in order here"},
      {Act(TTakeAction::Type), "the answer is not typed here"},
  };
  for (const auto& c : cases) {
    LocalRun r;
    const std::string path = (r.dir / "t.ts2").string();
    MakeTest(path, r.settings, r.questions);
    TZipTest zip;
    TZipTestArchive archive(zip);
    test::MapPasswords passwords;
    TScriptedAttempt attempt({c.action});
    TSessionEngine& engine = attempt.Engine;
    TScriptedTaker& taker = attempt.Taker;
    try {
      RunTest(engine, archive, passwords, {}, taker, path);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const TTakeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("action 1"), std::string::npos) << e.what();
    }
  }
  // Running out of actions while a question waits.
  LocalRun r;
  TZipTest zip;
  const std::string path = (r.dir / "t.ts2").string();
  MakeTest(path, r.settings, r.questions);
  TZipTestArchive archive(zip);
  test::MapPasswords passwords;
  TScriptedAttempt attempt({});
  TSessionEngine& engine = attempt.Engine;
  TScriptedTaker& taker = attempt.Taker;
  EXPECT_THROW(RunTest(engine, archive, passwords, {}, taker, path), TTakeError);
}

// The first run fails before any question is asked, so the single Interrupt action is still unused
// for the second run. That run reuses the same engine and taker. The password is keyed by file
// name alone, not by the full path.
TEST(LocalAttempt, ProtectedTestOpensOnlyWithTheRememberedPassword) {
  LocalRun r;
  const std::string path = (r.dir / "secret.ts2").string();
  MakeTest(path, r.settings, r.questions, W("Пароль"));
  TZipTest zip;
  TZipTestArchive archive(zip);
  test::MapPasswords passwords;
  TScriptedAttempt attempt({Act(TTakeAction::Interrupt)});
  TSessionEngine& engine = attempt.Engine;
  TScriptedTaker& taker = attempt.Taker;
  EXPECT_FALSE(RunTest(engine, archive, passwords, {}, taker, path));
  ASSERT_EQ(taker.Messages().size(), 1u);
  EXPECT_EQ(taker.Messages()[0], W("Не удается прочитать тест \"") + path + "\"");
  passwords.passwords["secret.ts2"] = "Пароль"_w;
  EXPECT_TRUE(RunTest(engine, archive, passwords, {}, taker, path));
  EXPECT_EQ(engine.StatItem().Interrupt, "Да"_w);
}

// The message is in the suite's code page, the file's name included: a
// Cyrillic name (UTF-8 on this system) is converted, not shown as mojibake.
TEST(LocalAttempt, AnUnreadableTestIsNamedInTheSuitesCodePage) {
  LocalRun r;
  const std::string path = (r.dir / "Контрольная.ts2").string();
  // Plain bytes, so the archive cannot be opened.
  test::WriteFileBytes(path, "not an archive");
  TZipTest zip;
  TZipTestArchive archive(zip);
  test::MapPasswords passwords;
  TScriptedAttempt attempt({});
  TSessionEngine& engine = attempt.Engine;
  TScriptedTaker& taker = attempt.Taker;
  EXPECT_FALSE(RunTest(engine, archive, passwords, {}, taker, path));
  ASSERT_EQ(taker.Messages().size(), 1u);
  // The whole message, path included, is converted from UTF-8 to CP1251.
  EXPECT_EQ(taker.Messages()[0], W(("Не удается прочитать тест \"" + path + "\"").c_str()));
}

// Checks, for each question, CheckQuestion's best reachable score, whether a score of 1 is
// reachable, whether every answer counts as right, and whether a problem is reported. In a typed
// key, sep joins alternatives, as the synonym case shows. The "new york" key contains the wrong
// key "york" and reaches 0; adding "nyc" as an alternative makes 1 reachable again.
TEST(TestCheck, BestAnswersAndUnanswerableQuestions) {
  const std::string sep = "\xA6";
  const struct {
    const char* name;
    TTestQuestion q;
    long double best;
    bool reachable, everyRight, problem;
  } cases[] = {
      {"single", Question("q", qtSingle, {Answer("a", 1), Answer("b", 7)}), 1, true, false, false},
      {"single, nothing weighted", Question("q", qtSingle, {Answer("a", 0), Answer("b", -1)}), 1,
       true, true, false},
      {"single without answers", Question("q", qtSingle, {}), 0, false, false, true},
      {"multiple", Question("q", qtMultiple, {Answer("a", 5), Answer("b", -5), Answer("c", 1)}), 1,
       true, false, false},
      {"sequence", Question("q", qtSequence, {Answer("a", 3), Answer("b", 1), Answer("c", 2)}), 1,
       true, false, false},
      {"sequence, all equal", Question("q", qtSequence, {Answer("a", 1), Answer("b", 1)}), 1, true,
       true, false},
      {"typed", Question("q", qtInput, {Answer("cat" + sep + "kitty", 10), Answer("dog", -5)}), 1,
       true, false, false},
      {"typed, blank key", Question("q", qtInput, {Answer("cat", 10), Answer(" " + sep + " ", 10)}),
       0.5L, false, false, true},
      {"typed, right key holds a wrong one",
       Question("q", qtInput, {Answer("new york", 10), Answer("york", -10)}), 0, false, false,
       true},
      {"typed, a synonym avoids the wrong key",
       Question("q", qtInput, {Answer("new york" + sep + "nyc", 10), Answer("york", -10)}), 1, true,
       false, false},
      {"typed, nothing weighted", Question("q", qtInput, {Answer("cat", 0)}), 1, true, true, false},
  };
  for (const auto& c : cases) {
    const TQuestionCheck r = CheckQuestion(c.q);
    EXPECT_NEAR(double(r.BestScore), double(c.best), 1e-12) << c.name;
    EXPECT_EQ(r.CanReachOne, c.reachable) << c.name;
    EXPECT_EQ(r.EveryAnswerRight, c.everyRight) << c.name;
    EXPECT_EQ(!r.Problem.empty(), c.problem) << c.name << ": " << r.Problem;
  }
  // For a sequence, the best answer lists the answers by ascending weight (b = 1 before a = 3),
  // each as " - [text]", joined by CRLF.
  EXPECT_EQ(CheckQuestion(Question("q", qtSequence, {Answer("a", 3), Answer("b", 1)})).BestAnswer,
            " - [b]\r\n - [a]");
}

}  // namespace
}  // namespace orv
