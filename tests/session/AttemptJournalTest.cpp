// The journal of a local attempt: an attempt killed (SIGKILL, in a child
// process) at several points and resumed from its journal ends with the same
// record as an attempt that was never cut off, apart from the break's note;
// torn and damaged journals, a changed test, resuming forbidden, and a journal
// whose program still runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "SessionFakes.h"
#include "TakeActions.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "session/AttemptJournal.h"
#include "session/LocalQuestionSource.h"
#include "session/ScriptedTaker.h"
#include "session/ZipTestArchive.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::Question;

std::string W(const char* utf8) {
  return Utf8ToCp1251(utf8);
}

using test::Act;

// Where a child attempt is killed: after the journal has the n-th question
// asked (shown, not answered), or its n-th outcome; or on the n-th right
// answer window (the question judged, its outcome not settled).
struct KillPoint {
  enum Event : std::uint8_t { Never, Asked, Settled, RightAnswer } At = Never;
  int N = 0;
};

// Passes everything on; kills the process at the kill point, right after the
// journal was written.
class KillingSource : public TQuestionSource {
 public:
  KillingSource(TQuestionSource& inner, KillPoint kill) : inner_(inner), kill_(kill) {}
  TAttemptStart BeginAttempt() override { return inner_.BeginAttempt(); }
  void PlanQuestions(TQuestSlots& s, const TTestSettings& t) override {
    inner_.PlanQuestions(s, t);
  }
  TFetched NextQuestion(TQuestSlots& slots) override {
    TFetched f = inner_.NextQuestion(slots);
    if (f.Kind == TFetch::Question && kill_.At == KillPoint::Asked && ++asked_ == kill_.N)
      std::raise(SIGKILL);
    return f;
  }
  void SettleSlot(TQuestSlots& s, TAskResult r) override { inner_.SettleSlot(s, r); }
  bool ReportOutcome(TAskResult r, const std::string& a, std::int32_t m) override {
    const bool ok = inner_.ReportOutcome(r, a, m);
    if (kill_.At == KillPoint::Settled && ++settled_ == kill_.N) std::raise(SIGKILL);
    return ok;
  }
  bool EndsAttempt(TAskResult r) const override { return inner_.EndsAttempt(r); }
  void EndAttempt() override { inner_.EndAttempt(); }

 private:
  TQuestionSource& inner_;
  KillPoint kill_;
  int asked_ = 0, settled_ = 0;
};

struct JournalRun {
  JournalRun() {
    SetLocale(LocaleFormats{'.', "%d.%m.%Y", "%H:%M:%S"});
    settings.QuestsByOrder = false;  // the order comes from the random source
    settings.AnswersByOrder = false;
    settings.ShowRightAnswer = 0;
    settings.MissedCount = 2;
    settings.QuestsCount = 5;
    settings.GlobalTimeLimit = 600;
    settings.TimeLimitForAlTest = true;
    for (int i = 0; i < 6; ++i)
      questions.push_back(Question(
          W("Вопрос ") + std::to_string(i + 1), qtSingle,
          {Answer("a", i % 3 == 0 ? 10 : 0), Answer("b", 10), Answer("c", i % 2 == 0 ? 0 : 10)},
          1 + i % 3));
    path = (dir / "t.ts2").string();
    MakeTest();
    // Answers by number fit any question; waits make the clock tick.
    actions = {Act(TTakeAction::Choose, {2}, 7), Act(TTakeAction::Skip, {}, 3),
               Act(TTakeAction::Choose, {2}, 6), Act(TTakeAction::Choose, {3}, 11),
               Act(TTakeAction::Choose, {1}, 2), Act(TTakeAction::Choose, {2}, 4)};
  }

  void MakeTest() {
    std::error_code ec;
    fs::remove(path, ec);
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(path, ""));
    ASSERT_TRUE(t.Open(path, ""));
    ASSERT_TRUE(t.SetCaption(W("Проверка")));
    t.WriteSettings(settings);
    for (const auto& q : questions) t.AddQuestion(q);
  }

  TTakerInfo Taker() const { return {W("ФИО"), W("Сидоров"), W("Класс"), W("9А")}; }

  // A new attempt with a journal (the folder `dir`); killed at `kill`.
  // With `keep`, the journal is left as a dead program leaves it.
  TStatItem Fresh(KillPoint kill = {}, bool keep = false) {
    TZipTest zip;
    TZipTestArchive archive(zip);
    test::MapPasswords passwords;
    TScriptedAttempt attempt(actions);
    attempt.Engine.SetTaker(Taker());
    attempt.RightAnswer.onShown = [&] {
      if (kill.At == KillPoint::RightAnswer && attempt.RightAnswer.shown == kill.N)
        std::raise(SIGKILL);
    };
    TAttemptJournal journal;
    std::string error;
    EXPECT_TRUE(journal.Create(dir.path().string(), error)) << error;
    TJournalStart start;
    start.TestFile = path;
    EXPECT_TRUE(IdentifyTest(path, start.Test));
    start.Taker = Taker();
    start.Seed = 4242;
    start.StartTime = JournalNow();
    EXPECT_TRUE(RunTest(attempt.Engine, archive, passwords, Options(), attempt.Taker, path,
                        [&](TQuestionSource& source) {
                          TJournalingSource journaled(source, attempt.Engine, journal, start);
                          KillingSource killing(journaled, kill);
                          attempt.Engine.RunAttempt(killing);
                        }));
    journalPath = journal.Path();
    if (!keep) journal.Remove();
    return attempt.Engine.StatItem();
  }

  // Runs Fresh(kill) in a child process, which must die of SIGKILL.
  void KilledChild(KillPoint kill) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Fresh(kill);
      _exit(3);  // not killed: the parent sees a wrong end
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }

  // The options of every attempt here: the test's own settings.
  static TLocalOptions Options() {
    TLocalOptions options;
    options.BonusSystem = 100;
    return options;
  }

  // The answers of a journal judged again against the test as it is.
  TRejudged Judge(const TJournalReplay& replay) {
    TZipTest zip;
    TZipTestArchive archive(zip);
    test::MapPasswords passwords;
    return Rejudge(replay, archive, passwords, Options(),
                   CheckJournalTest(replay) != TJournalTest::Missing);
  }

  // Resumes the one orphan journal with the actions from the first question
  // not settled; the break lasted `pause` seconds.
  TStatItem Resume(std::int64_t pause, bool breakCounts = false, KillPoint kill = {}) {
    std::vector<TOrphanJournal> orphans = FindOrphanJournals(dir.path().string());
    EXPECT_EQ(orphans.size(), 1u);
    if (orphans.empty()) return {};
    TJournalReplay replay;
    std::string error;
    EXPECT_EQ(ReadJournal(orphans[0].Path(), replay, error), TJournalRead::Read) << error;
    EXPECT_EQ(replay.Invalid, "");
    lastReplay = replay;
    const TRejudged judged = Judge(replay);
    EXPECT_TRUE(judged.Complete) << judged.Problem;
    lastJudged = judged;
    const TResumeState state =
        PrepareResume(replay, judged, replay.LastWritten + pause, breakCounts);
    std::vector<TTakeAction> rest(
        actions.begin() + std::min<std::size_t>(replay.Answers.size(), actions.size()),
        actions.end());
    TZipTest zip;
    TZipTestArchive archive(zip);
    test::MapPasswords passwords;
    TScriptedAttempt attempt(rest);
    attempt.Engine.SetTaker(replay.Start.Taker);
    TAttemptJournal journal;
    EXPECT_TRUE(journal.Adopt(std::move(orphans[0]), replay.ValidBytes, dir.path().string(), error))
        << error;
    EXPECT_TRUE(
        RunTest(attempt.Engine, archive, passwords, Options(), attempt.Taker, replay.Start.TestFile,
                [&](TQuestionSource& source) {
                  TJournalingSource journaled(source, attempt.Engine, journal, replay.Start);
                  journaled.SetResume(judged.Draws, static_cast<std::int32_t>(pause), breakCounts);
                  KillingSource killing(journaled, kill);
                  attempt.Engine.ResumeAttempt(killing, state);
                }));
    resumedResult = attempt.Result;
    journal.Remove();
    return attempt.Engine.StatItem();
  }

  test::FixedClock clock;
  test::TempDir dir;
  TTestSettings settings;
  std::vector<TTestQuestion> questions;
  std::vector<TTakeAction> actions;
  std::string path, journalPath;
  TJournalReplay lastReplay;
  TRejudged lastJudged;
  THeadlessResult resumedResult;
};

std::string Without(std::string log, const std::string& line) {
  const std::size_t at = log.find(line);
  if (at != std::string::npos) log.erase(at, line.size());
  return log;
}

void ExpectSameRecord(const TStatItem& resumed, const TStatItem& whole, const std::string& note) {
  for (std::size_t i = 0; i < 10; ++i) {
    if (kStatItemFields[i] == &TStatItem::LogOfTest) continue;
    EXPECT_EQ(resumed.*kStatItemFields[i], whole.*kStatItemFields[i]) << kStatItemFieldNames[i];
  }
  EXPECT_NE(resumed.LogOfTest.find(note), std::string::npos) << Cp1251ToUtf8(resumed.LogOfTest);
  EXPECT_EQ(Without(resumed.LogOfTest, note), whole.LogOfTest)
      << Cp1251ToUtf8(resumed.LogOfTest) << "\n----\n"
      << Cp1251ToUtf8(whole.LogOfTest);
}

TEST(AttemptJournal, KilledAndResumedGivesTheSameRecord) {
  const std::string note = W("09:07:30 Перерыв в тестировании: 42 сек.\r\n");
  // Every place an attempt can die: with a question on the screen, or right
  // after an outcome (the skip included); the last outcome ends the attempt.
  const KillPoint points[] = {{KillPoint::Asked, 1},   {KillPoint::Settled, 1},
                              {KillPoint::Settled, 2}, {KillPoint::Asked, 3},
                              {KillPoint::Asked, 5},   {KillPoint::Settled, 4}};
  JournalRun whole;
  const TStatItem reference = whole.Fresh();
  ASSERT_EQ(reference.Interrupt, W("Нет"));
  ASSERT_FALSE(fs::exists(whole.journalPath));
  for (const KillPoint& point : points) {
    SCOPED_TRACE(testing::Message() << "kill at " << int(point.At) << " " << point.N);
    JournalRun r;
    r.KilledChild(point);
    const TStatItem resumed = r.Resume(42);
    EXPECT_EQ(r.lastReplay.Answers.size(),
              static_cast<std::size_t>(point.At == KillPoint::Asked ? point.N - 1 : point.N));
    EXPECT_EQ(r.lastReplay.AskedOpen >= 0, point.At == KillPoint::Asked);
    ExpectSameRecord(resumed, reference, note);
    EXPECT_TRUE(FindOrphanJournals(r.dir.path().string()).empty());
  }
}

TEST(AttemptJournal, KilledOnTheRightAnswerTheAnswerStands) {
  // The right answer was on the screen: the question is not asked again,
  // its answer is settled as it was judged.
  const std::string note = W("09:07:30 Перерыв в тестировании: 7 сек.\r\n");
  JournalRun whole;
  whole.settings.ShowRightAnswer = 1;
  whole.MakeTest();
  const TStatItem reference = whole.Fresh();
  for (int n : {1, 2, 5}) {
    SCOPED_TRACE(n);
    JournalRun r;
    r.settings.ShowRightAnswer = 1;
    r.MakeTest();
    r.KilledChild({KillPoint::RightAnswer, n});
    const TStatItem resumed = r.Resume(7);
    // Judged without its outcome record: it counts, and is not asked again.
    ASSERT_FALSE(r.lastReplay.Answers.empty());
    EXPECT_EQ(r.lastReplay.Answers.back().Result, arAnswered);
    EXPECT_EQ(r.lastReplay.AskedOpen, -1);
    // Settled, skipped one included: the question judged counts.
    EXPECT_EQ(r.lastReplay.Answers.size(), static_cast<std::size_t>(n == 1 ? 1 : n + 1));
    ExpectSameRecord(resumed, reference, note);
  }
}

TEST(AttemptJournal, KilledTwice) {
  JournalRun whole;
  const TStatItem reference = whole.Fresh();
  JournalRun r;
  r.KilledChild({KillPoint::Settled, 1});
  // The resumed attempt dies again at its second question: the journal it
  // went on writing holds both parts.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    r.Resume(10, false, {KillPoint::Asked, 2});
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const TStatItem resumed = r.Resume(20);
  EXPECT_EQ(r.lastReplay.Answers.size(), 2u);
  const std::string first = W("09:07:30 Перерыв в тестировании: 10 сек.\r\n");
  const std::string second = W("09:07:30 Перерыв в тестировании: 20 сек.\r\n");
  ASSERT_NE(resumed.LogOfTest.find(first), std::string::npos);
  TStatItem withoutFirst = resumed;
  withoutFirst.LogOfTest = Without(resumed.LogOfTest, first);
  ExpectSameRecord(withoutFirst, reference, second);
}

TEST(AttemptJournal, BreakTime) {
  // Killed after two outcomes (7 + 3 seconds used of 600).
  struct Case {
    bool counts;
    std::int64_t pause;
    const char* duration;
    bool timedOut;
  } cases[] = {
      {false, 1000, "0 мин 33 сек", false},  // the break does not count
      {true, 100, "2 мин 13 сек", false},    // 33 + 100
      {true, 1000, "16 мин 50 сек", true},   // 10 + 1000: the limit is over at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    JournalRun r;
    r.KilledChild({KillPoint::Settled, 2});
    const TStatItem s = r.Resume(c.pause, c.counts);
    EXPECT_EQ(s.TimeOfTest, W(c.duration));
    const std::string log = Cp1251ToUtf8(s.LogOfTest);
    EXPECT_NE(log.find("Перерыв в тестировании: " + std::to_string(c.pause) + " сек."),
              std::string::npos);
    EXPECT_EQ(log.ends_with("Время, отпущенное на тестирование, истекло\r\n"), c.timedOut) << log;
    EXPECT_EQ(s.Interrupt, W("Нет"));
  }
}

TEST(AttemptJournal, AQuestionsOwnLimitGoesOnWhereItStood) {
  // Each question has 20 s of its own. The second one stood 12 s (journaled
  // at 5, 10 and 15 s of the attempt; its own timer had counted 11 of them at
  // the last: 9 s left) when the program was lost; an interruption, which is
  // never journaled, stands for the loss.
  struct Case {
    bool counts;
    std::int64_t pause;
    const char* duration;
  } cases[] = {{false, 100, "0 мин 24 сек"},  // 15 + the 9 s left
               {true, 5, "0 мин 24 сек"},     // 15 + 5 + 4
               {true, 100, "1 мин 56 сек"}};  // 15 + 100 + 1: times out at once
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    JournalRun r;
    r.settings.TimeLimitForAlTest = false;
    r.settings.GlobalTimeLimit = 20;
    r.settings.QuestsCount = 2;
    r.MakeTest();
    r.actions = {Act(TTakeAction::Choose, {2}, 3), Act(TTakeAction::Interrupt, {}, 12)};
    r.Fresh({}, true);
    r.actions = {Act(TTakeAction::Choose, {2}, 3), Act(TTakeAction::None, {}, 200)};
    const TStatItem s = r.Resume(c.pause, c.counts);
    EXPECT_EQ(r.lastReplay.OpenSecondsLeft, 9);
    EXPECT_EQ(r.lastReplay.ElapsedSeconds, 15);
    EXPECT_EQ(r.lastJudged.State.QuestionSecondsLeft, 9);
    EXPECT_EQ(r.lastJudged.State.ElapsedSeconds, 15);
    EXPECT_EQ(s.TimeOfTest, W(c.duration));
    EXPECT_NE(Cp1251ToUtf8(s.LogOfTest).find("Время, отпущенное на вопрос, истекло"),
              std::string::npos);
    EXPECT_EQ(s.Interrupt, W("Нет"));
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(AttemptJournal, TornAndDamagedRecords) {
  JournalRun whole;
  const TStatItem reference = whole.Fresh();
  // Killed right after the third outcome; then the last record is torn (a
  // power cut in the middle of a write) or damaged.
  struct Case {
    const char* what;
    int cut;      // bytes cut from the end
    int flipped;  // a byte flipped this far from the end (0: none)
    bool torn;
  } cases[] = {{"whole", 0, 0, false}, {"torn", 5, 0, true}, {"damaged", 0, 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalRun r;
    r.KilledChild({KillPoint::Settled, 3});
    std::vector<TOrphanJournal> orphans = FindOrphanJournals(r.dir.path().string());
    ASSERT_EQ(orphans.size(), 1u);
    std::string bytes = ReadAll(orphans[0].Path());
    if (c.cut > 0) bytes.resize(bytes.size() - static_cast<std::size_t>(c.cut));
    if (c.flipped > 0) bytes[bytes.size() - static_cast<std::size_t>(c.flipped)] ^= 0x20;
    WriteAll(orphans[0].Path(), bytes);
    orphans.clear();
    const TStatItem resumed = r.Resume(0);
    EXPECT_EQ(r.lastReplay.TornTail, c.torn);
    // The third outcome lost, its judgement (written before it) stands.
    EXPECT_EQ(r.lastReplay.Answers.size(), 3u);
    const TStatItem& same = resumed;
    ExpectSameRecord(same, reference, W("09:07:30 Перерыв в тестировании: 0 сек.\r\n"));
  }
  // Nothing but a torn start: no attempt to speak of.
  JournalRun r;
  const std::string file = (r.dir / "Attempt-999999.journal").string();
  WriteAll(file, std::string("\x40\x00\x00\x00\x01\x02\x03\x04\x01", 9));
  TJournalReplay replay;
  std::string error;
  EXPECT_EQ(ReadJournal(file, replay, error), TJournalRead::NoStart);
  EXPECT_NE(error.find("no valid start record"), std::string::npos);
}

TEST(AttemptJournal, ChangedTestAndForbidden) {
  JournalRun r;
  r.KilledChild({KillPoint::Settled, 2});
  std::vector<TOrphanJournal> orphans = FindOrphanJournals(r.dir.path().string());
  ASSERT_EQ(orphans.size(), 1u);
  TJournalReplay replay;
  std::string error;
  ASSERT_EQ(ReadJournal(orphans[0].Path(), replay, error), TJournalRead::Read) << error;
  const TRejudged judged = r.Judge(replay);
  ASSERT_EQ(CheckJournalTest(replay), TJournalTest::Same);
  EXPECT_EQ(ResumeChoiceFor(replay, TJournalTest::Same, judged, true), TResumeChoice::Offer);
  EXPECT_EQ(ResumeChoiceFor(replay, TJournalTest::Same, judged, false), TResumeChoice::Forbidden);

  const TStatItem forbidden = InterruptedRecord(replay, judged, replay.LastWritten + 5,
                                                StoredReason(TResumeChoice::Forbidden));
  EXPECT_EQ(forbidden.Interrupt, W("Да"));
  EXPECT_EQ(forbidden.FIO, W("Сидоров"));
  EXPECT_EQ(forbidden.TestName, W("Проверка"));
  EXPECT_EQ(forbidden.Mark, std::to_string(judged.State.Mark));
  EXPECT_NE(judged.State.Mark, 0);
  EXPECT_EQ(forbidden.TimeOfTest, W("0 мин 10 сек"));
  EXPECT_TRUE(forbidden.LogOfTest.starts_with(judged.State.Log));
  EXPECT_TRUE(Cp1251ToUtf8(forbidden.LogOfTest)
                  .ends_with("Перерыв в тестировании: 5 сек.\r\n09:07:30 Продолжение попытки "
                             "после сбоя запрещено настройками\r\n09:07:30 Тест прерван "
                             "пользователем\r\n"));

  // The same test rewritten with one answer changed; then the file gone.
  r.questions[0].Answers[0].Text = "z";
  r.MakeTest();
  EXPECT_EQ(CheckJournalTest(replay), TJournalTest::Changed);
  EXPECT_EQ(ResumeChoiceFor(replay, CheckJournalTest(replay), r.Judge(replay), true),
            TResumeChoice::TestChanged);
  fs::remove(r.path);
  EXPECT_EQ(CheckJournalTest(replay), TJournalTest::Missing);
  const TRejudged gone = r.Judge(replay);
  EXPECT_EQ(ResumeChoiceFor(replay, TJournalTest::Missing, gone, true), TResumeChoice::TestChanged);
  const TStatItem stored =
      InterruptedRecord(replay, gone, replay.LastWritten, StoredReason(TResumeChoice::TestChanged));
  // Nothing can be judged without the test: no mark, whatever was answered.
  EXPECT_EQ(stored.Mark, "0");
  EXPECT_EQ(stored.Interrupt, W("Да"));
  const std::string log = Cp1251ToUtf8(stored.LogOfTest);
  EXPECT_NE(log.find("Тест изменился после сбоя"), std::string::npos);
}

TEST(AttemptJournal, RunningProgramsJournalIsLeftAlone) {
  JournalRun r;
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Another Kestrel with an attempt running.
    TAttemptJournal journal;
    std::string error;
    if (!journal.Create(r.dir.path().string(), error)) _exit(4);
    journal.Append(TJournalKind::Start, "", true);
    char c = 0;
    (void)!write(ready[1], &c, 1);
    (void)!read(finish[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const fs::path file = r.dir / ("Attempt-" + std::to_string(pid) + ".journal");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(FindOrphanJournals(r.dir.path().string()).empty());
  // It ends without removing its journal (as if killed): now it is an orphan.
  ASSERT_EQ(write(finish[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<TOrphanJournal> orphans = FindOrphanJournals(r.dir.path().string());
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans[0].Path(), file.string());
  // While this process deals with it, a third one does not see it.
  EXPECT_TRUE(FindOrphanJournals(r.dir.path().string()).empty());
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_all, fs::perms::none);
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
}

// --- Journals that were written by hand ---

// A test of three one-choice questions, asked in order, answers shown in
// order: "a" (right) above "b" (wrong); no skips, no limits, bonus 500. And
// a journal for it written record by record, as the program would write it
// or as a test-taker who edits it might.
struct Forge {
  Forge() {
    SetLocale(LocaleFormats{'.', "%d.%m.%Y", "%H:%M:%S"});
    path = (dir / "t.ts2").string();
    TZipTest t;
    EXPECT_TRUE(t.CreateNew(path, ""));
    EXPECT_TRUE(t.Open(path, ""));
    EXPECT_TRUE(t.SetCaption(W("Настоящий")));
    TTestSettings settings;
    settings.QuestsCount = 3;
    settings.QuestsByOrder = true;
    settings.AnswersByOrder = true;
    settings.ShowRightAnswer = 0;
    settings.MissedCount = 0;
    settings.GlobalTimeLimit = 0;
    t.WriteSettings(settings);
    for (int i = 0; i < 3; ++i)
      t.AddQuestion(
          Question("Q" + std::to_string(i + 1), qtSingle, {Answer("a", 10), Answer("b", 0)}));
    EXPECT_TRUE(IdentifyTest(path, identity));
    std::string error;
    EXPECT_TRUE(journal.Create(dir.path().string(), error)) << error;
    options.BonusSystem = 500;
  }

  void Start(const std::string& file, const TTestSettings& settings, int bonus) {
    TJournalFields f;
    f.Int(kJournalVersion).Str(file).Int(identity.Size).Int(identity.MTime).Int(identity.Crc);
    f.Str(W("Настоящий")).Str(W("ФИО")).Str(W("Петров")).Str(W("Класс")).Str("7");
    f.Int(17);
    f.Int(settings.GlobalTimeLimit).Int(settings.TimeLimitForAlTest).Int(settings.NoLimitForInput);
    f.Int(settings.QuestsCount).Int(settings.QuestsByOrder).Int(settings.AnswersByOrder);
    f.Int(settings.ShowRightAnswer).Int(settings.MissedCount);
    f.Int(bonus).Int(JournalNow()).Moment(clock.now);
    journal.Append(TJournalKind::Start, f.Bytes(), false);
  }
  void Start() { Start(path, TTestSettings{}, 500); }
  void Plan(const std::vector<std::int32_t>& plan) {
    TJournalFields f;
    f.Int(static_cast<std::int64_t>(plan.size()));
    for (std::int32_t q : plan) f.Int(q);
    journal.Append(TJournalKind::Plan, f.Int(0).Bytes(), false);
  }
  void Asked(int q) {
    journal.Append(TJournalKind::Asked, TJournalFields().Int(q).Int(0).Moment(clock.now).Bytes(),
                   false);
  }
  // `selected`: places chosen; the text and score are what the journal claims.
  void Judged(int q, std::vector<std::int32_t> selected, const char* text = " - [a]",
              const char* score = "0x1p+0", TAskResult result = arAnswered) {
    TJournalFields f;
    f.Int(result).Int(q).Given({{0, 1}, std::move(selected), ""}).Str(text).Str(score);
    journal.Append(TJournalKind::Judged, f.Int(elapsed += 4).Moment(clock.now).Bytes(), false);
  }
  void Outcome(int q, TAskResult result = arAnswered, int state = qsAnswered, int mark = 500,
               const char* sum = "0x1.f4p+8") {
    TJournalFields f;
    f.Int(result).Int(q).Int(state).Int(mark).Str(sum).Int(elapsed).Moment(clock.now);
    journal.Append(TJournalKind::Outcome, f.Bytes(), false);
  }
  void Answered(int q, std::vector<std::int32_t> selected, int mark = 500) {
    Asked(q);
    Judged(q, std::move(selected));
    Outcome(q, arAnswered, qsAnswered, mark);
  }

  // What the program stores for the journal: judged again, then stored as
  // interrupted, or (`goOn`, when it may) continued with no more answers.
  TStatItem Stored(bool goOn, TResumeChoice& choice) {
    TJournalReplay replay;
    std::string error;
    EXPECT_EQ(ReadJournal(journal.Path(), replay, error), TJournalRead::Read) << error;
    const TJournalTest test = CheckJournalTest(replay);
    TZipTest zip;
    TZipTestArchive archive(zip);
    test::MapPasswords passwords;
    const TRejudged judged =
        Rejudge(replay, archive, passwords, options, test != TJournalTest::Missing);
    choice = ResumeChoiceFor(replay, test, judged, true);
    if (choice != TResumeChoice::Offer || !goOn)
      return InterruptedRecord(replay, judged, replay.LastWritten, StoredReason(choice));
    TScriptedAttempt attempt({});
    attempt.Engine.SetTaker(replay.Start.Taker);
    TAttemptJournal going;
    std::string why;
    fs::create_directory(dir / "on");
    EXPECT_TRUE(going.Create((dir / "on").string(), why)) << why;
    EXPECT_TRUE(RunTest(attempt.Engine, archive, passwords, options, attempt.Taker,
                        replay.Start.TestFile, [&](TQuestionSource& source) {
                          TJournalingSource journaled(source, attempt.Engine, going, replay.Start);
                          journaled.SetResume(judged.Draws, 0, false);
                          attempt.Engine.ResumeAttempt(
                              journaled, PrepareResume(replay, judged, replay.LastWritten, false));
                        }));
    going.Remove();
    return attempt.Engine.StatItem();
  }

  test::FixedClock clock;
  test::TempDir dir;
  std::string path;
  TTestIdentity identity;
  TAttemptJournal journal;
  TLocalOptions options;
  std::int32_t elapsed = 0;
};

TEST(AttemptJournal, AForgedJournalStoresOnlyWhatItsAnswersGiveAgain) {
  struct Case {
    const char* what;
    std::function<void(Forge&)> write;
    bool goOn;  // continued when offered
    TResumeChoice choice;
    const char* mark;
    const char* interrupted;
  } cases[] = {
      {"500/500, not interrupted, for a test nobody answered",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         for (int q = 0; q < 3; ++q) {
           f.Asked(q);
           f.Outcome(q, arAnswered, qsAnswered, 500, "0x1.77p+10");
         }
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"a test that does not exist, 500/500",
       [](Forge& f) {
         f.Start((f.dir / "gone.ts2").string(), TTestSettings{}, 500);
         f.Plan({0});
         f.Answered(0, {0});
       },
       true, TResumeChoice::TestChanged, "0", "Да"},
      {"a forged score sum (33,667 of 500)",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Asked(0);
         f.Judged(0, {1}, " - [b]", "0x0p+0");
         f.Outcome(0, arAnswered, qsAnswered, 33667, "33667");
       },
       false, TResumeChoice::Offer, "0", "Да"},
      {"a slot state that does not exist",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Asked(0);
         f.Judged(0, {1});
         f.Outcome(0, arAnswered, 7);
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"a skip stored as answered, with no skip allowed",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Asked(0);
         f.Outcome(0, arSkipped, qsAnswered);
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"a skip with no skip allowed",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Asked(0);
         f.Outcome(0, arSkipped, qsSkipped);
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"forged settings and bonus (0/0): the test's and the options' count",
       [](Forge& f) {
         TTestSettings none;
         none.QuestsCount = 0;
         f.Start(f.path, none, 0);
         f.Plan({0, 1, 2});
         f.Answered(0, {0}, 0);
         f.Answered(1, {1}, 0);
         f.Answered(2, {0}, 0);
       },
       true, TResumeChoice::Offer, "333", "Нет"},
      {"a wrong answer given full score",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         for (int q = 0; q < 3; ++q) f.Answered(q, {1});
       },
       true, TResumeChoice::Offer, "0", "Нет"},
      {"right answers after a wrong one that does not fit its question",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Answered(0, {0, 1});  // two choices of a one-choice question
         f.Answered(1, {0});
         f.Answered(2, {0});
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"a choice outside the list",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Answered(0, {5});
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"a score above 1",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Asked(0);
         f.Judged(0, {0}, " - [a]", "0x1p+3");
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"questions in an order the test does not give",
       [](Forge& f) {
         f.Start();
         f.Plan({2, 0, 1});
         f.Answered(2, {0});
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"an answer to a question never asked",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Judged(0, {0});
       },
       true, TResumeChoice::Invalid, "0", "Да"},
      {"an honest journal: one right answer of three, not continued",
       [](Forge& f) {
         f.Start();
         f.Plan({0, 1, 2});
         f.Answered(0, {0});
       },
       false, TResumeChoice::Offer, "500", "Да"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Forge f;
    c.write(f);
    TResumeChoice choice{};
    const TStatItem item = f.Stored(c.goOn, choice);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(item.Mark, c.mark);
    EXPECT_EQ(item.BonusSys, "500");
    EXPECT_EQ(item.Interrupt, W(c.interrupted));
    EXPECT_EQ(item.FIO, W("Петров"));
    const std::string log = Cp1251ToUtf8(item.LogOfTest);
    // The log is the engine's own: its last running mark is the mark stored.
    const std::size_t last = log.rfind("Предварительная оценка ");
    if (last != std::string::npos) {
      EXPECT_EQ(log.substr(last, log.find('\r', last) - last),
                "Предварительная оценка " + std::string(c.mark))
          << log;
    }
    if (choice != TResumeChoice::Offer) {
      EXPECT_NE(log.find(Cp1251ToUtf8(std::string(StoredReason(choice)))), std::string::npos)
          << log;
    }
  }
}

TEST(AttemptJournal, ATestThatIsNotARegularFileIsNeverOpened) {
  // The journal names a device, a FIFO (which would block a reader for
  // ever) or a link to the real test: none is read, nothing is judged.
  struct Case {
    const char* what;
    std::function<std::string(Forge&)> make;
  } cases[] = {
      {"/dev/zero", [](Forge&) { return std::string("/dev/zero"); }},
      {"a FIFO",
       [](Forge& f) {
         const std::string fifo = (f.dir / "fifo.ts2").string();
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
       }},
      {"a link to the test",
       [](Forge& f) {
         const fs::path link = f.dir / "link.ts2";
         fs::create_symlink(f.path, link);
         return link.string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Forge f;
    const std::string target = c.make(f);
    TTestIdentity identity;
    EXPECT_FALSE(IdentifyTest(target, identity));
    f.Start(target, TTestSettings{}, 500);
    f.Plan({0, 1, 2});
    f.Answered(0, {0});
    TResumeChoice choice{};
    const TStatItem item = f.Stored(true, choice);
    EXPECT_EQ(choice, TResumeChoice::TestChanged);
    EXPECT_EQ(item.Mark, "0");
    EXPECT_EQ(item.Interrupt, W("Да"));
  }
}

TEST(AttemptJournal, TheTestsIdentityHoldsItsModificationTime) {
  Forge f;
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.path.c_str(), times, 0), 0);
  TTestIdentity before;
  ASSERT_TRUE(IdentifyTest(f.path, before));
  EXPECT_EQ(before.MTime, 1700000000);
  // The same bytes written again later: not the test the attempt began on.
  const timespec later[2] = {{1700000600, 0}, {1700000600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.path.c_str(), later, 0), 0);
  TTestIdentity after;
  ASSERT_TRUE(IdentifyTest(f.path, after));
  EXPECT_EQ(after.MTime, 1700000600);
  EXPECT_EQ(after.Crc, before.Crc);
  EXPECT_FALSE(after.SameTest(before));
}

// A journal of `records` time records after its start and plan: bytes a
// real journal could hold, as large as wanted.
std::string LongJournal(Forge& f, std::size_t records) {
  f.Start();
  f.Plan({0, 1, 2});
  for (std::size_t i = 0; i < records; ++i)
    f.journal.Append(TJournalKind::Time,
                     TJournalFields().Int(static_cast<std::int64_t>(i)).Int(-1).Bytes(), false);
  return ReadAll(f.journal.Path());
}

TEST(AttemptJournal, JournalsThatAreNotReadAtAll) {
  Forge f;
  const fs::path folder = f.dir / "suite";
  fs::create_directory(folder);
  // A journal as large as any attempt's stays below the bound.
  const std::string full = LongJournal(f, (kMaxJournalBytes - 4096) / 33);
  ASSERT_LE(full.size(), kMaxJournalBytes);
  ASSERT_GT(full.size(), kMaxJournalBytes - 8192);
  TJournalReplay replay;
  std::string error;
  ASSERT_EQ(ParseJournal(full, replay, error), TJournalRead::Read) << error;
  EXPECT_EQ(replay.Records, static_cast<std::int32_t>(2 + (kMaxJournalBytes - 4096) / 33));
  EXPECT_EQ(replay.ElapsedSeconds, static_cast<std::int32_t>((kMaxJournalBytes - 4096) / 33 - 1));
  EXPECT_EQ(replay.Invalid, "");

  // 19 MB of whole records, and 3 GB of nothing (sparse): set aside unread.
  {
    const std::string big = full + full + full + full + full;
    WriteAll((folder / "Attempt-1.journal").string(), big);
    const int fd = ::open((folder / "Attempt-2.journal").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
    close(fd);
  }
  // A FIFO, a link to a device and a link to a good journal are never taken.
  ASSERT_EQ(mkfifo((folder / "Attempt-3.journal").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "Attempt-4.journal");
  WriteAll((f.dir / "good").string(), full.substr(0, 4096));
  fs::create_symlink(f.dir / "good", folder / "Attempt-5.journal");
  for (const char* name : {"Attempt-3.journal", "Attempt-4.journal", "Attempt-5.journal"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadJournal((folder / name).string(), replay, error), TJournalRead::NotRegular);
    EXPECT_EQ(replay.Records, 0);
  }
  std::vector<TOrphanJournal> orphans = FindOrphanJournals(folder.string());
  ASSERT_EQ(orphans.size(), 2u);
  for (TOrphanJournal& orphan : orphans) {
    SCOPED_TRACE(orphan.Path());
    EXPECT_EQ(ReadJournal(orphan.Path(), replay, error), TJournalRead::TooLarge);
    EXPECT_EQ(replay.Records, 0);
    EXPECT_NE(error.find("more than 4194304"), std::string::npos) << error;
    const std::string path = orphan.Path();
    const std::string aside = orphan.SetAside(error);
    EXPECT_EQ(aside, path + ".set-aside");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(aside));
    const std::string note = Cp1251ToUtf8(JournalAsideNote(TJournalRead::TooLarge, path, aside));
    EXPECT_NE(note.find("больше 4 МБ"), std::string::npos) << note;
    EXPECT_NE(note.find(aside), std::string::npos) << note;
  }
  EXPECT_TRUE(FindOrphanJournals(folder.string()).empty());
  EXPECT_EQ(fs::file_size(folder / "Attempt-1.journal.set-aside"), full.size() * 5);
}

}  // namespace
}  // namespace orv
