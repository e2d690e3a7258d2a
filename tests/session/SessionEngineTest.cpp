#include <gtest/gtest.h>

#include <set>

#include "SessionFakes.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "session/LocalQuestionSource.h"
#include "session/SessionEngine.h"
#include "session/SessionTexts.h"

namespace orv {
namespace {

using namespace orv::literals;
namespace t = session_texts;
using test::Answer;
using test::Question;

// A local attempt on a test held in memory, with a scripted test-taker.
struct Attempt {
  Attempt() {
    SetLocale(LocaleFormats{'.', "%d.%m.%Y", "%H:%M:%S"});
    rig.engine.SetTaker(
        {std::string(t::kLoginFIO), "Иванов И.И."_w.data(), "Группа"_w.data(), "101"});
    archive.title = "Физика"_w;
    archive.settings.QuestsByOrder = true;
    archive.settings.AnswersByOrder = true;
    archive.settings.ShowRightAnswer = 0;
  }
  bool Run(const std::string& file = "demo.ts2") {
    return RunTest(rig.engine, archive, passwords, options, rig.messages, file);
  }
  // One-choice question: "right" (10), "half" (5), "wrong" (0).
  static TTestQuestion Choice(std::string text, int priority = 1, int timeLimit = 0) {
    return Question(std::move(text), qtSingle,
                    {Answer("right", 10), Answer("half", 5), Answer("wrong", 0)}, priority,
                    timeLimit);
  }
  void AddQuestions(int n) {
    for (int i = 0; i < n; ++i) archive.questions.push_back(Choice("Q" + std::to_string(i)));
  }
  // Remembers, when the step runs, what the testing window shows.
  void Note() {
    rig.loop.Add([this] {
      const TTestingScreen& s = rig.engine.Screen();
      notes.push_back(Cp1251ToUtf8(s.QuestionsCount) + (s.SkipEnabled ? " skip" : "") + " " +
                      s.QuestionText);
    });
  }
  const TStatItem& Stat() const { return rig.engine.StatItem(); }
  std::string Log() const { return Cp1251ToUtf8(rig.engine.LogText()); }

  test::EngineRig rig;
  test::MemoryArchive archive;
  test::MapPasswords passwords;
  TLocalOptions options;
  std::vector<std::string> notes;
};

// --- Marks ---

TEST(Mark, PriorityWeightedMeanRoundedHalfToEven) {
  const struct {
    int bonus;
    std::vector<std::pair<int, std::string>> questions;  // priority, answer chosen
    std::vector<int> marks;
  } cases[] = {
      {5, {{1, "right"}, {1, "wrong"}}, {5, 2}},        // 2.5 goes to 2
      {7, {{1, "right"}, {1, "wrong"}}, {7, 4}},        // 3.5 goes to 4
      {500, {{3, "right"}, {1, "wrong"}}, {500, 375}},  // 1500 / 4
      {500, {{1, "half"}, {2, "right"}}, {250, 417}},   // (250 + 1000) / 3
      {3, {{1, "half"}, {1, "half"}, {1, "half"}}, {2, 2, 2}},
      {500,
       {{0, "right"}, {1, "right"}, {1, "wrong"}},
       {0, 500, 250}},  // priority 0 weighs nothing
      {500, {{0, "wrong"}}, {0}},
  };
  for (const auto& c : cases) {
    Attempt a;
    a.options.BonusSystem = c.bonus;
    for (const auto& [priority, choice] : c.questions) {
      a.archive.questions.push_back(Attempt::Choice("Q", priority));
      a.rig.Choose({choice});
    }
    ASSERT_TRUE(a.Run());
    std::vector<int> marks;
    const std::string log = a.Log(), key = "Предварительная оценка ";
    for (std::size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
      marks.push_back(std::stoi(log.substr(at + key.size())));
    EXPECT_EQ(marks, c.marks) << "bonus " << c.bonus;
    EXPECT_EQ(a.rig.engine.Mark(), c.marks.back());
    EXPECT_EQ(a.Stat().Mark, std::to_string(c.marks.back()));
    EXPECT_EQ(a.rig.result.mark, c.marks.back());
  }
  EXPECT_EQ(RoundHalfEven(2.5L), 2);
  EXPECT_EQ(RoundHalfEven(3.5L), 4);
  EXPECT_EQ(RoundHalfEven(-2.5L), -2);
  EXPECT_EQ(RoundHalfEven(2.5000001L), 3);
}

// --- Order of questions and skipping ---

TEST(Order, SkipsComeBackInListOrderAndCannotBeSkippedAgain) {
  const struct {
    const char* name;
    int questions, questsCount, missed;
    std::vector<char> actions;  // a: answer, s: skip (ignored when disabled: then answer)
    std::vector<int> reads;
    std::vector<std::string> notes;
  } cases[] = {
      {"unlimited",
       3,
       3,
       -1,
       {'s', 's', 'a', 'a', 'a'},
       {0, 1, 2, 0, 1},
       {"Вопрос 1 из 3 skip Q0", "Вопрос 1 из 3 skip Q1", "Вопрос 1 из 3 skip Q2",
        "Вопрос 2 из 3 Q0", "Вопрос 3 из 3 Q1"}},
      {"one skip allowed",
       3,
       3,
       1,
       {'s', 'a', 'a', 'a'},
       {0, 1, 2, 0},
       {"Вопрос 1 из 3 skip Q0", "Вопрос 1 из 3 Q1", "Вопрос 2 из 3 Q2", "Вопрос 3 из 3 Q0"}},
      {"no skipping", 2, 2, 0, {'s', 'a'}, {0, 1}, {"Вопрос 1 из 2 Q0", "Вопрос 2 из 2 Q1"}},
      {"more questions wanted than the test has",
       3,
       10,
       0,
       {'a', 'a', 'a'},
       {0, 1, 2},
       {"Вопрос 1 из 3 Q0", "Вопрос 2 из 3 Q1", "Вопрос 3 из 3 Q2"}},
      {"first two of five in order",
       5,
       2,
       0,
       {'a', 'a'},
       {0, 1},
       {"Вопрос 1 из 2 Q0", "Вопрос 2 из 2 Q1"}},
      {"allowance cut to the question count",
       2,
       2,
       5,
       {'s', 's', 'a', 'a'},
       {0, 1, 0, 1},
       {"Вопрос 1 из 2 skip Q0", "Вопрос 1 из 2 skip Q1", "Вопрос 1 из 2 Q0", "Вопрос 2 из 2 Q1"}},
  };
  for (const auto& c : cases) {
    Attempt a;
    a.AddQuestions(c.questions);
    a.archive.settings.QuestsCount = c.questsCount;
    a.archive.settings.MissedCount = c.missed;
    for (char action : c.actions) {
      a.Note();
      if (action == 's') {
        // A disabled button does nothing; the taker then answers.
        a.rig.loop.Add([&a] {
          a.rig.engine.btnSkipClick();
          if (a.rig.engine.Outcome() != arNone) return;
          a.rig.answers.List().MouseDown(0);
          a.rig.answers.PressOk();
        });
      } else {
        a.rig.Choose({"right"});
      }
    }
    ASSERT_TRUE(a.Run()) << c.name;
    EXPECT_EQ(a.archive.reads, c.reads) << c.name;
    EXPECT_EQ(a.notes, c.notes) << c.name;
    EXPECT_EQ(a.rig.engine.Slots().AnsweredCount(), std::min(c.questions, c.questsCount)) << c.name;
  }
}

TEST(Order, RandomOrderNeverRepeatsAQuestion) {
  Rng().Seed(11);
  std::set<std::set<int>> chosenSets;
  for (int run = 0; run < 40; ++run) {
    Attempt a;
    a.AddQuestions(5);
    a.archive.settings.QuestsByOrder = false;
    a.archive.settings.QuestsCount = 3;
    for (int i = 0; i < 3; ++i) a.rig.Choose({"right"});
    ASSERT_TRUE(a.Run());
    const std::set<int> distinct(a.archive.reads.begin(), a.archive.reads.end());
    ASSERT_EQ(a.archive.reads.size(), 3u);
    EXPECT_EQ(distinct.size(), 3u);
    chosenSets.insert(distinct);
  }
  EXPECT_GT(chosenSets.size(), 3u);  // different draws pick different questions
}

// --- Time limits ---

TEST(TimeLimit, WhichLimitAQuestionGets) {
  const struct {
    const char* name;
    int global;
    bool forAll, noLimitForInput;
    TQuestType type;
    int questionLimit;
    int armed;
    bool labelEnabled;
  } cases[] = {
      {"question's own", -1, false, false, qtSingle, 20, 20, true},
      {"own limit 0", -1, false, false, qtSingle, 0, 0, false},
      {"no limit", 0, false, false, qtSingle, 20, -1, false},
      {"per question", 30, false, true, qtSingle, 20, 30, true},
      {"typed answers unlimited", 30, false, true, qtInput, 20, -1, false},
      {"typed answers limited too", 30, false, false, qtInput, 20, 30, true},
      {"whole test", 30, true, false, qtSingle, 20, 30, true},
  };
  for (const auto& c : cases) {
    Attempt a;
    a.archive.settings.GlobalTimeLimit = c.global;
    a.archive.settings.TimeLimitForAlTest = c.forAll;
    a.archive.settings.NoLimitForInput = c.noLimitForInput;
    TTestQuestion q = Attempt::Choice("Q", 1, c.questionLimit);
    q.QuestType = c.type;
    a.archive.questions.push_back(q);
    int armed = -99;
    bool enabled = false;
    a.rig.loop.Add([&] {
      armed = a.rig.engine.LimitSecondsLeft();
      enabled = a.rig.engine.Screen().TimeLimitEnabled;
      a.rig.answers.PressOk();  // typed: OK at once; choice: needs a click first
      if (a.rig.engine.Outcome() == arNone) {
        a.rig.answers.List().MouseDown(0);
        a.rig.answers.PressOk();
      }
    });
    ASSERT_TRUE(a.Run()) << c.name;
    EXPECT_EQ(armed, c.armed) << c.name;
    EXPECT_EQ(enabled, c.labelEnabled) << c.name;
    EXPECT_EQ(a.rig.engine.WholeTestLimit(), c.forAll) << c.name;
  }
}

TEST(TimeLimit, OwnLimitZeroNeverRunsOut) {
  Attempt a;
  a.archive.questions.push_back(Attempt::Choice("Q", 1, 0));
  a.rig.Seconds(100);
  a.rig.Choose({"right"});
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.rig.engine.Mark(), 500);
  EXPECT_EQ(a.rig.engine.ElapsedSeconds(), 100);
  EXPECT_EQ(a.Log().find("истекло"), std::string::npos);
}

TEST(TimeLimit, TicksCountOnlyWhileAQuestionWaits) {
  Attempt a;
  a.AddQuestions(2);
  a.archive.settings.ShowRightAnswer = 5;
  // Seconds delivered while the right-answer window stands are not counted.
  struct CountingRight : TRightAnswerView {
    test::EngineRig* rig;
    void ShowRightAnswer(const std::vector<TTestAnswer>&, std::int32_t, std::uint8_t,
                         long double) override {
      for (int i = 0; i < 5; ++i) rig->Second();
    }
  };
  CountingRight right;
  right.rig = &a.rig;
  TSessionEngine engine{TSessionHost{.Loop = &a.rig.loop,
                                     .Answers = &a.rig.answers,
                                     .RightAnswer = &right,
                                     .Result = &a.rig.result,
                                     .Presentation = &a.rig.presentation,
                                     .Messages = &a.rig.messages,
                                     .AnswersModel = &a.rig.answers}};
  a.rig.answers.SetOnOk([&] { engine.AnswerGiven(); });
  a.rig.loop.Add([&] { engine.tmrGlobalTimeTimer(); });
  a.rig.Choose({"right"});
  a.rig.loop.Add([&] {
    engine.tmrGlobalTimeTimer();
    engine.tmrGlobalTimeTimer();
  });
  a.rig.Choose({"wrong"});
  // Ticks between attempts do nothing either.
  engine.tmrGlobalTimeTimer();
  engine.tmrLimitTimer();
  ASSERT_TRUE(RunTest(engine, a.archive, a.passwords, a.options, a.rig.messages, "x.ts2"));
  EXPECT_EQ(engine.ElapsedSeconds(), 3);
  EXPECT_FALSE(engine.TimersRunning());
  EXPECT_EQ(engine.StatItem().TimeOfTest, "0 мин 3 сек"_w);
  // The window's timers start with each wait and stop after it.
  EXPECT_EQ(a.rig.presentation.timersPaused, (std::vector<bool>{false, true, false, true}));
}

// --- One attempt per outcome, checked to the stored record ---

TEST(Attempt, AnsweredQuestionsRecordEveryField) {
  Attempt a;
  a.AddQuestions(2);
  a.archive.questions[1] =
      Question("Line one/nline two", qtMultiple, {Answer("a", 5), Answer("b", 5), Answer("c", -5)});
  a.archive.settings.ShowRightAnswer = 3;
  a.rig.Seconds(2);
  a.rig.Choose({"right"});
  a.rig.Seconds(5);
  a.Note();
  a.rig.Choose({"a", "c"});
  ASSERT_TRUE(a.Run());

  const TStatItem& s = a.Stat();
  EXPECT_EQ(s.FIO, "Иванов И.И."_w);
  EXPECT_EQ(s.OtherInf, "101");
  EXPECT_EQ(s.TestName, "Физика"_w);
  EXPECT_EQ(s.DateOfTest, "05.03.2024 09:07:30");
  EXPECT_EQ(s.TimeOfTest, "0 мин 7 сек"_w);
  EXPECT_EQ(s.BonusSys, "500");
  EXPECT_EQ(s.Mark, "250");  // (500 + 0) / 2: (5 - 5) / 10 scores 0
  EXPECT_EQ(s.Interrupt, "Нет"_w);
  EXPECT_EQ(s.HostName, "LocalHost (127.0.0.1)");
  EXPECT_EQ(Cp1251ToUtf8(s.LogOfTest),
            "09:07:30 Начало тестирования\r\n"
            "\r\n"
            "09:07:30 Задан вопрос \"Q0\"\r\n"
            "09:07:30 Приоритет вопроса 1\r\n"
            "09:07:30 Ответ пользователя:\r\n----\r\n - [right]\r\n---\r\n"
            "09:07:30 Предварительная оценка 500\r\n"
            "\r\n"
            "09:07:30 Задан вопрос \"Line one\r\nline two\"\r\n"
            "09:07:30 Приоритет вопроса 1\r\n"
            "09:07:30 Ответ пользователя:\r\n----\r\n - [a]\r\n - [c]\r\n---\r\n"
            "09:07:30 Предварительная оценка 250\r\n");
  EXPECT_FALSE(s.OtherComputer);
  EXPECT_EQ(a.notes, (std::vector<std::string>{"Вопрос 2 из 2 Line one\r\nline two"}));

  // The right answer after each question, with the score as it was.
  ASSERT_EQ(a.rig.right.calls.size(), 2u);
  EXPECT_EQ(a.rig.right.calls[0].score, 1);
  EXPECT_EQ(a.rig.right.calls[1].score, 0);
  EXPECT_EQ(a.rig.right.calls[1].autoClose, 3);
  EXPECT_EQ(a.rig.right.calls[1].questType, qtMultiple);

  // The result window.
  EXPECT_EQ(a.rig.result.mark, 250);
  EXPECT_EQ(a.rig.result.duration, 7);
  EXPECT_EQ(a.rig.result.testName, "Физика"_w);
  EXPECT_EQ(a.rig.result.fio, "Иванов И.И."_w);
  EXPECT_FALSE(a.rig.result.interrupted);
  EXPECT_EQ(a.rig.result.log, s.LogOfTest);
  EXPECT_EQ(a.rig.engine.Screen().MarkText, "Оценка: 250 баллов"_w);
  EXPECT_FALSE(a.archive.extracting);  // switched off again at the end
  EXPECT_EQ(a.rig.presentation.events,
            (std::vector<std::string>{"info in", "question in", "question out", "question in",
                                      "question out", "info out"}));
  EXPECT_TRUE(a.rig.loop.Empty());
}

TEST(Attempt, QuestionTimeOutJudgesTheAnswerAsItStands) {
  Attempt a;
  a.archive.questions = {Attempt::Choice("Q0", 1, 3), Attempt::Choice("Q1", 1, 2)};
  a.archive.settings.ShowRightAnswer = -1;
  a.rig.Click(0);  // "right" selected, OK never pressed
  a.rig.Seconds(3);
  a.rig.Seconds(2);  // nothing selected on the second
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.Stat().Mark, "250");
  EXPECT_EQ(a.Stat().TimeOfTest, "0 мин 5 сек"_w);
  EXPECT_EQ(a.Stat().Interrupt, "Нет"_w);
  const std::string log = a.Log();
  const std::size_t timeout = log.find("Время, отпущенное на вопрос, истекло");
  ASSERT_NE(timeout, std::string::npos);
  EXPECT_LT(timeout, log.find("Ответ пользователя:\r\n----\r\n - [right]"));
  // The right-answer window also follows a time-out.
  ASSERT_EQ(a.rig.right.calls.size(), 2u);
  EXPECT_EQ(a.rig.right.calls[0].score, 1);
  EXPECT_EQ(a.rig.engine.LimitSecondsLeft(), -1);  // no countdown after the question
}

TEST(Attempt, WholeTestTimeOutEndsWithoutJudgingTheQuestion) {
  Attempt a;
  a.AddQuestions(3);
  a.archive.settings.GlobalTimeLimit = 5;
  a.archive.settings.TimeLimitForAlTest = true;
  a.archive.settings.ShowRightAnswer = 2;
  a.rig.Seconds(2);
  a.rig.Choose({"right"});
  int leftAtSecond = 0;
  a.rig.loop.Add([&] { leftAtSecond = a.rig.engine.LimitSecondsLeft(); });
  a.rig.Click(2);  // "wrong" selected: must not count
  a.rig.Seconds(3);
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(leftAtSecond, 3);  // the countdown goes on from question to question
  EXPECT_EQ(a.archive.reads, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(a.Stat().Mark, "500");
  EXPECT_EQ(a.Stat().TimeOfTest, "0 мин 5 сек"_w);
  EXPECT_EQ(a.Stat().Interrupt, "Нет"_w);
  EXPECT_EQ(a.rig.right.calls.size(), 1u);  // none for the unjudged question
  const std::string log = a.Log();
  EXPECT_NE(log.find("Время, отпущенное на тестирование, истекло\r\n"), std::string::npos);
  EXPECT_EQ(log.find("[wrong]"), std::string::npos);
  EXPECT_EQ(a.rig.engine.Slots().AnsweredCount(), 1);
}

TEST(Attempt, SkippedQuestionComesBackAndIsRecorded) {
  Attempt a;
  a.AddQuestions(2);
  a.archive.settings.MissedCount = -1;
  a.rig.Skip();
  a.rig.Seconds(1);
  a.rig.Choose({"half"});
  a.Note();
  a.rig.Skip();  // disabled now: only the skipped question is left
  a.rig.Choose({"right"});
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.archive.reads, (std::vector<std::int32_t>{0, 1, 0}));
  EXPECT_EQ(a.notes, (std::vector<std::string>{"Вопрос 2 из 2 Q0"}));
  EXPECT_EQ(a.Stat().Mark, "375");  // (250 + 500) / 2
  EXPECT_EQ(a.Stat().TimeOfTest, "0 мин 1 сек"_w);
  const std::string log = a.Log();
  EXPECT_NE(log.find("09:07:30 Вопрос пропущен пользователем\r\n"), std::string::npos);
  EXPECT_EQ(log.find("пропущен"), log.rfind("пропущен"));  // logged once
}

TEST(Attempt, InterruptAsksFirstAndCancelKeepsTheCountdown) {
  Attempt a;
  a.AddQuestions(3);
  a.archive.settings.GlobalTimeLimit = 10;
  a.rig.Choose({"right"});
  a.rig.Seconds(1);
  a.rig.Interrupt(false);  // cancelled
  int left = 0;
  a.rig.loop.Add([&] { left = a.rig.engine.LimitSecondsLeft(); });
  a.rig.Seconds(1);
  a.rig.Interrupt(true);
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(left, 9);
  EXPECT_EQ(a.archive.reads, (std::vector<std::int32_t>{0, 1}));
  ASSERT_EQ(a.rig.messages.calls.size(), 2u);
  EXPECT_EQ(a.rig.messages.calls[0].text, t::kConfirmInterrupt);
  EXPECT_EQ(a.rig.messages.calls[0].caption, "Внимание!"_w);
  EXPECT_EQ(a.rig.messages.calls[0].icon, TMsgIcon::Question);
  EXPECT_EQ(a.rig.messages.calls[0].buttons, TMsgButtons::OkCancel);
  EXPECT_EQ(a.Stat().Interrupt, "Да"_w);
  EXPECT_EQ(a.Stat().Mark, "500");
  EXPECT_EQ(a.Stat().TimeOfTest, "0 мин 2 сек"_w);
  EXPECT_TRUE(a.rig.result.interrupted);
  EXPECT_TRUE(a.rig.engine.Interrupted());
  EXPECT_NE(a.Log().find("Тест прерван пользователем\r\n"), std::string::npos);
}

TEST(Attempt, InterruptedBeforeAnyAnswer) {
  Attempt a;
  a.AddQuestions(2);
  a.rig.Interrupt(true);
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.Stat().Mark, "0");
  EXPECT_EQ(a.Stat().Interrupt, "Да"_w);
  EXPECT_EQ(a.rig.result.mark, 0);
}

TEST(Attempt, NoQuestionsEndsAtOnce) {
  for (int variant = 0; variant < 2; ++variant) {
    Attempt a;
    if (variant == 0) a.AddQuestions(3), a.archive.settings.QuestsCount = 0;
    ASSERT_TRUE(a.Run());
    EXPECT_EQ(a.Stat().Mark, "0");
    EXPECT_EQ(a.Stat().TimeOfTest, "0 мин 0 сек"_w);
    EXPECT_EQ(a.Log(), "09:07:30 Начало тестирования\r\n");
    EXPECT_TRUE(a.archive.reads.empty());
  }
}

TEST(Attempt, UnreadableQuestionIsLoggedAndPassedOverUnjudged) {
  Attempt a;
  a.AddQuestions(3);
  a.archive.unreadable = {1};
  a.rig.Choose({"wrong"});
  a.Note();
  a.rig.Choose({"right"});
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.archive.reads, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(a.Stat().Mark, "250");  // only the two questions asked count
  EXPECT_EQ(a.notes, (std::vector<std::string>{"Вопрос 2 из 3 Q2"}));
  EXPECT_NE(a.Log().find("09:07:30 Вопрос 2 не удалось прочитать из теста "
                         "(неверный или поврежденный архив), он пропущен без оценки\r\n"),
            std::string::npos);
}

TEST(Attempt, FailingAttachmentIsLoggedAndTheAttemptGoesOn) {
  Attempt a;
  TTestQuestion q = Attempt::Choice("Q0");
  q.AttachType = atPicture;
  q.AttachFile = "/tmp/missing.jpg";
  a.archive.questions = {q};
  a.rig.presentation.failAttach = true;
  a.rig.Choose({"right"});
  ASSERT_TRUE(a.Run());
  EXPECT_NE(a.Log().find("Возникла ошибка \"cannot load /tmp/missing.jpg\"!!!"), std::string::npos);
  EXPECT_EQ(a.rig.presentation.closes, 1);
  EXPECT_EQ(a.Stat().Mark, "500");
}

TEST(Attempt, SecondAttemptStartsFresh) {
  Attempt a;
  a.AddQuestions(1);
  a.archive.settings.GlobalTimeLimit = 4;
  a.archive.settings.TimeLimitForAlTest = true;
  a.rig.Seconds(2);
  a.rig.Choose({"right"});
  ASSERT_TRUE(a.Run());
  ASSERT_EQ(a.Stat().Mark, "500");
  a.archive.settings.GlobalTimeLimit = -1;
  a.archive.settings.TimeLimitForAlTest = false;
  a.rig.Interrupt(true);
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.Stat().Mark, "0");
  EXPECT_EQ(a.Stat().TimeOfTest, "0 мин 0 сек"_w);
  EXPECT_EQ(a.Stat().Interrupt, "Да"_w);
  EXPECT_EQ(a.Log().find("Предварительная"), std::string::npos);
  EXPECT_FALSE(a.rig.engine.WholeTestLimit());
  EXPECT_EQ(a.rig.engine.Screen().MarkText, "Оценка неопределена"_w);
}

TEST(Attempt, GlobalSettingsReplaceTheTestsOwn) {
  Attempt a;
  a.AddQuestions(4);
  a.options.UseGlobalSettings = true;
  a.options.GlobalSettings.QuestsByOrder = true;
  a.options.GlobalSettings.QuestsCount = 1;
  a.options.BonusSystem = 100;
  a.rig.Choose({"half"});
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.rig.engine.Settings().QuestsCount, 1);
  EXPECT_EQ(a.Stat().BonusSys, "100");
  EXPECT_EQ(a.Stat().Mark, "50");
}

TEST(RunTestCall, NamesPasswordsAndUnopenableTests) {
  Attempt a;
  EXPECT_FALSE(a.Run(""));
  EXPECT_TRUE(a.rig.messages.calls.empty());

  a.archive.files["/tests/locked.ts2"] = "secret";
  EXPECT_FALSE(a.Run("/tests/locked.ts2"));  // no password remembered
  ASSERT_EQ(a.rig.messages.calls.size(), 1u);
  EXPECT_EQ(a.rig.messages.calls[0].text, "Не удается прочитать тест \"/tests/locked.ts2\""_w);
  EXPECT_EQ(a.rig.messages.calls[0].caption, "Ошибка!"_w);
  EXPECT_EQ(a.rig.messages.calls[0].icon, TMsgIcon::Error);

  a.passwords.passwords["locked.ts2"] = "secret";
  a.AddQuestions(1);
  a.rig.Choose({"right"});
  EXPECT_TRUE(a.Run("/tests/locked.ts2"));
  EXPECT_EQ(a.archive.usedPassword, "secret");
}

TEST(Input, OkCountsOnlyWhileTheQuestionHasNoOutcome) {
  Attempt a;
  a.AddQuestions(1);
  a.archive.settings.MissedCount = 3;
  // OK then skip in the same step: the first outcome stays.
  a.rig.loop.Add([&] {
    a.rig.answers.List().MouseDown(0);
    a.rig.answers.PressOk();
    a.rig.engine.btnSkipClick();
    a.rig.engine.KeyEscape();
  });
  ASSERT_TRUE(a.Run());
  EXPECT_EQ(a.rig.engine.SkipsLeft(), 1);  // the allowance is cut to the one question
  EXPECT_TRUE(a.rig.messages.calls.empty());
  EXPECT_EQ(a.Stat().Mark, "500");
  // Outside an attempt the input is ignored.
  a.rig.engine.btnSkipClick();
  a.rig.engine.AnswerGiven();
  EXPECT_EQ(a.rig.engine.Outcome(), arAnswered);
}

// Shuffled answers reach the testing window in every order, the stored one
// included (a shuffle that never leaves an answer in place would always
// reverse two answers): over a bounded run of seeded attempts both orders of
// two answers and all six of three are shown.
TEST(SessionEngineShuffle, EveryOrderOfTheAnswersIsShown) {
  for (const std::size_t count : {2u, 3u}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> texts = {"right", "half", "wrong"};
    std::set<std::vector<std::string>> shown;
    Rng().Seed(11);
    for (int attempt = 0; attempt < 200 && shown.size() < (count == 2 ? 2u : 6u); ++attempt) {
      Attempt a;
      a.archive.settings.AnswersByOrder = false;
      std::vector<TTestAnswer> answers;
      for (std::size_t i = 0; i < count; ++i) answers.push_back(Answer(texts[i], i == 0 ? 10 : 0));
      a.archive.questions.push_back(Question("Q", qtSingle, answers));
      a.rig.loop.Add([&] {
        std::vector<std::string> order;
        for (const TAnswerPanel& p : a.rig.answers.List().Panels()) order.push_back(p.Text);
        shown.insert(order);
      });
      a.rig.Choose({"right"});
      ASSERT_TRUE(a.Run());
    }
    EXPECT_EQ(shown.size(), count == 2 ? 2u : 6u);
  }
}

}  // namespace
}  // namespace orv
