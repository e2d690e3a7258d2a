// The journal of a local attempt: an attempt killed (SIGKILL, in a child
// process) at several points and resumed from its journal ends with the same
// record as an attempt that was never cut off, apart from the break's note;
// torn and damaged journals, a changed test, resuming forbidden, and a journal
// whose program still runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace orv
