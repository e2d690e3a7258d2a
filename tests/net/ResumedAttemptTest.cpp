// A network attempt whose connection drops, continued by the same
// test-taker's new client: the server's record and the client's result
// window must be those of the same answers given without a break. The
// clients are real client transferers with the session engine, answering
// through scripted clicks and timer seconds; the server is the connection
// list, whose clock runs with the clients' seconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "MemoryTest.h"
#include "NetLoop.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "net/ClientTransferer.h"
#include "net/HalyardServer.h"
#include "net/HalyardTexts.h"
#include "net/NetworkQuestionSource.h"
#include "net/ResumeExtension.h"
#include "session/SessionFakes.h"
#include "session/SessionTexts.h"

namespace orv {
namespace {

using namespace orv::literals;

constexpr int kBonus = 500;
constexpr int kBreak = 42;

// A typed-answer question "Qn" whose right answer is "an".
TTestQuestion InputQuestion(int n, int priority, int timeLimit = 0) {
  TTestQuestion q = test::SimpleQuestion(n, 1);
  q.QuestType = qtInput;
  q.Priority = static_cast<std::int16_t>(priority);
  q.Answers[0].Text = "a" + std::to_string(n);
  q.Answers[0].Prior = 1;
  q.TimeLimit = static_cast<std::uint16_t>(timeLimit);
  return q;
}

// What the test-taker does while a question stands on the screen.
struct Act {
  enum Kind { Tick, Type, Skip, Drop } What;
  int Seconds = 0;
  std::string Text;
};
Act Ticks(int n) {
  return {Act::Tick, n, {}};
}
Act Typed(std::string text) {
  return {Act::Type, 0, std::move(text)};
}
const Act kSkip{Act::Skip, 0, {}};
const Act kDrop{Act::Drop, 0, {}};

// Lines of a log that differ between a broken and an unbroken attempt: on
// the client the break's own line; on the server the drop and resume notes
// and a question asked again because its answer never came.
std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= log.size()) {
    const std::size_t end = std::min(log.find("\r\n", from), log.size());
    lines.push_back(log.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

std::vector<std::string> ClientLogWithoutBreak(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(log))
    if (line.find("Перерыв в тестировании"_w) == std::string::npos) out.push_back(line);
  return out;
}

std::vector<std::string> ServerLogWithoutBreak(const std::string& log) {
  const std::string lost(texts::kConnectionLost);
  std::vector<std::string> out;
  for (const std::string& line : Lines(log)) {
    if (line.find("Продолжение после перерыва"_w) != std::string::npos) continue;
    if (line.size() >= lost.size() &&
        line.compare(line.size() - lost.size(), lost.size(), lost) == 0) {
      while (!out.empty() && (out.back().find("Задан вопрос"_w) != std::string::npos ||
                              out.back().find("Приоритет вопроса"_w) != std::string::npos))
        out.pop_back();
      continue;
    }
    out.push_back(line);
  }
  return out;
}

TTestSettings Settings(int missed = -1, int global = -1, bool whole = false) {
  TTestSettings s;
  s.QuestsCount = 5;
  s.QuestsByOrder = true;
  s.MissedCount = missed;
  s.GlobalTimeLimit = global;
  s.TimeLimitForAlTest = whole;
  return s;
}

// A loop that first delivers what waits on the current connection, then
// runs the next scripted step.
class ClassroomLoop : public TEventLoop {
 public:
  std::function<bool()> Deliver;
  std::deque<std::function<void()>> Steps;
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) {
      if (Deliver && Deliver()) continue;
      if (Steps.empty()) throw test::LoopStalled();
      auto step = std::move(Steps.front());
      Steps.pop_front();
      step();
    }
  }
  void ProcessPending() override {}
};

// One Wren: transferer, engine and its windows' stand-ins.
struct Wren {
  explicit Wren(ClassroomLoop& loop, bool extended)
      : T(nullptr, loop),
        engine(TSessionHost{.Loop = &loop,
                            .Answers = &answers,
                            .RightAnswer = &right,
                            .Result = &result,
                            .Presentation = &presentation,
                            .Messages = &messages,
                            .AnswersModel = &answers},
               T) {
    T.ResumeExtension = extended;
    answers.SetOnOk([this] { engine.AnswerGiven(); });
    engine.SetScreenObserver([this](const TTestingScreen& s) {
      if (!s.QuestionsCount.empty() && (counters.empty() || counters.back() != s.QuestionsCount))
        counters.push_back(s.QuestionsCount);
      notice = s.Notice;
      skipEnabled = s.SkipEnabled;
    });
  }
  TClientTransferer T;
  TAnswersModel answers;
  test::FakeRightAnswer right;
  test::FakeResult result;
  test::FakePresentation presentation;
  test::FakeMessages messages;
  TNetworkSessionEngine engine;
  std::vector<std::string> counters;  // "Вопрос %d из %d" as shown, one each
  std::string notice;
  bool skipEnabled = false;
};

class Classroom : public ::testing::Test {
 protected:
  Classroom() {
    test::MemoryTest t;
    t.Caption = "Физика"_w;
    // Marks of 0/1 answers in these priorities show a blend of two rounded
    // part marks: 84 where the answers make 83.
    const int priorities[] = {1, 1, 1, 1, 2};
    for (int i = 0; i < 5; ++i) t.Questions.push_back(InputQuestion(i, priorities[i]));
    t.Questions[2].TimeLimit = 20;
    tests["t.ts2"] = t;
  }

  void Make(const TTestSettings& settings, bool serverExtended = true, int grace = 300) {
    THalyardOptions o;
    o.TmpDir = dir.path().string() + "/";
    o.BonusSystem = kBonus;
    o.DefaultSettings = settings;
    o.DropGraceSeconds = grace;
    list = std::make_unique<TConnectionList>(o);
    list->NetSettings.Tests.push_back({tests["t.ts2"].Caption, "", "t.ts2", ""});
    list->NetSettings.BonusSystem = kBonus;
    list->MakeTransferer = [this, serverExtended](TConnection c) {
      auto t = std::make_unique<TServerTransferer>(c, std::make_unique<test::MemorySource>(tests));
      t->ResumeExtension = serverExtended;
      return t;
    };
    list->SendPacket = [this](TConnection s, std::string_view p) { toClient[s] += p; };
    list->CloseConnection = [this](TConnection s) { list->Disconnected(s); };
    list->SaveStatItem = [this](const TStatItem& item) { stored.push_back(item); };
    list->NowSeconds = [this] { return now; };
    loop.Deliver = [this] { return DeliverOne(); };
  }

  bool DeliverOne() {
    if (cur == nullptr) return false;
    std::string& up = toServer[socket];
    if (!up.empty()) {
      std::string b;
      b.swap(up);
      list->DataReceived(socket, b);
      return true;
    }
    std::string& down = toClient[socket];
    if (!down.empty()) {
      std::string b;
      b.swap(down);
      cur->T.ReceivePacket(b);
      return true;
    }
    return false;
  }

  // A new Wren of Ivanov connects, logs in and chooses the test.
  Wren& Start(bool extended = true) {
    wrens.push_back(std::make_unique<Wren>(loop, extended));
    cur = wrens.back().get();
    socket = reinterpret_cast<TConnection>(++lastId);
    const TConnection s = socket;
    cur->T.OnSendPacket = [this, s](TConnection, std::string_view p) { toServer[s] += p; };
    list->Connect(s, "10.0.0.5", 4000 + static_cast<int>(lastId));
    EXPECT_TRUE(cur->T.RequestTestList());
    EXPECT_TRUE(cur->T.SendLogin("Иванов"_w, "10А"_w));
    EXPECT_TRUE(cur->T.ChooseTest(0));
    cur->engine.SetTaker({std::string("ФИО"_w), std::string("Иванов"_w), std::string("Группа"_w),
                          std::string("10А"_w)});
    return *cur;
  }

  // The link is gone on both sides, as a pulled cable shows it.
  void Cut(const std::function<void(TConnection)>& serverSide) {
    Wren& w = *cur;
    const TConnection s = socket;
    serverSide(s);
    toServer.erase(s);
    toClient.erase(s);
    w.T.ConnectionLost();
    w.engine.FinishQuestion(arDisconnected);
  }

  void Script(const std::vector<Act>& acts, const std::function<void(TConnection)>& cut) {
    for (const Act& a : acts) {
      switch (a.What) {
        case Act::Tick:
          for (int i = 0; i < a.Seconds; ++i)
            loop.Steps.push_back([this] {
              ++now;
              cur->engine.tmrGlobalTimeTimer();
              cur->engine.tmrLimitTimer();
            });
          break;
        case Act::Type:
          loop.Steps.push_back([this, text = a.Text] {
            cur->answers.SetInputText(text);
            cur->answers.PressOk();
          });
          break;
        case Act::Skip: loop.Steps.push_back([this] { cur->engine.btnSkipClick(); }); break;
        case Act::Drop:
          loop.Steps.push_back([this, cut] {
            Cut(cut);
            drops.push_back(cur);
          });
          break;
      }
    }
  }

  void Attempt(Wren& w) {
    constexpr std::string_view kTitle = "Физика"_w;
    const std::string title(kTitle);
    RunNetworkAttempt(w.engine, w.T, title);
  }

  // Runs the script on one connection after another until the attempt is
  // over; every drop is followed by a break and a new connection.
  Wren& RunWithBreaks(const std::vector<Act>& acts, bool extended = true) {
    Script(acts, [this](TConnection s) { list->Disconnected(s); });
    Wren* w = &Start(extended);
    for (;;) {
      const std::size_t before = drops.size();
      Attempt(*w);
      if (drops.size() == before) break;
      now += kBreak;
      list->Tick();
      w = &Start(extended);
    }
    EXPECT_TRUE(loop.Steps.empty()) << "every scripted step was used";
    return *w;
  }

  static std::vector<Act> WithoutDrops(std::vector<Act> acts) {
    acts.erase(
        std::remove_if(acts.begin(), acts.end(), [](const Act& a) { return a.What == Act::Drop; }),
        acts.end());
    return acts;
  }

  test::FixedClock clock;
  test::TempDir dir;
  std::map<std::string, test::MemoryTest> tests;
  std::unique_ptr<TConnectionList> list;
  ClassroomLoop loop;
  std::vector<std::unique_ptr<Wren>> wrens;
  Wren* cur = nullptr;
  TConnection socket = nullptr;
  std::intptr_t lastId = 0;
  std::int64_t now = 1000;
  std::map<TConnection, std::string> toServer, toClient;
  std::vector<TStatItem> stored;
  std::vector<Wren*> drops;
};

struct DropCase {
  const char* Name;
  TTestSettings Settings;
  std::vector<Act> Acts;
};

// The test-taker gets Q3 right and the others wrong: 500 / 6, 83. Cut
// after three answers, the parts' rounded marks 0 and 167 blend to 84.
const std::vector<Act> kPlain = {Ticks(2),   Typed("x"), Ticks(3),    Typed("x"), Ticks(4),
                                 Typed("x"), Ticks(1),   Typed("a3"), Ticks(5),   Typed("x")};

std::vector<Act> DropAfter(std::vector<Act> acts, std::size_t at) {
  acts.insert(acts.begin() + static_cast<std::ptrdiff_t>(at), kDrop);
  return acts;
}

const DropCase kDropCases[] = {
    {"FirstQuestionOpen", Settings(), DropAfter(kPlain, 1)},
    {"AnAnswerThenTheNextOnScreen", Settings(), DropAfter(kPlain, 2)},
    {"AfterThreeAnswers", Settings(), DropAfter(kPlain, 6)},
    {"LastQuestionOpen", Settings(), DropAfter(kPlain, 9)},
    {"TwoBreaks", Settings(), DropAfter(DropAfter(kPlain, 8), 3)},
    // One skip allowed and used before the break: the second click after
    // it does nothing, the question is answered, and Q0 comes back last.
    {"SkipUsed",
     Settings(1),
     {kSkip, Ticks(2), kDrop, kSkip, Typed("x"), Ticks(4), Typed("x"), Ticks(1), Typed("x"),
      Ticks(5), Typed("x"), Ticks(2), Typed("a0")}},
    // Q2 has 20 seconds of its own: 8 stood before the break, 12 after.
    {"OwnLimitRunning",
     Settings(),
     {Ticks(2), Typed("x"), Ticks(3), Typed("x"), Ticks(8), kDrop, Ticks(12), Ticks(1), Typed("a3"),
      Ticks(5), Typed("x")}},
    // 30 seconds for the whole test: 22 used before the break, the rest
    // runs out on Q3.
    {"WholeTestLimit",
     Settings(-1, 30, true),
     {Ticks(5), Typed("x"), Ticks(10), Typed("a1"), Ticks(7), kDrop, Ticks(8)}},
};

class ClassroomDrops : public Classroom, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ClassroomDrops, TheResumedAttemptIsTheUninterruptedOne) {
  const DropCase& c = GetParam();
  Make(c.Settings);
  Script(WithoutDrops(c.Acts), [](TConnection) {});
  Wren& whole = Start();
  Attempt(whole);
  ASSERT_TRUE(loop.Steps.empty());
  ASSERT_EQ(stored.size(), 1u);
  const TStatItem uninterrupted = stored[0];
  stored.clear();

  Wren& last = RunWithBreaks(c.Acts);
  ASSERT_FALSE(drops.empty());
  ASSERT_EQ(stored.size(), 1u) << "one record for the whole attempt";
  const TStatItem& r = stored[0];
  EXPECT_EQ(r.FIO, uninterrupted.FIO);
  EXPECT_EQ(r.OtherInf, uninterrupted.OtherInf);
  EXPECT_EQ(r.TestName, uninterrupted.TestName);
  EXPECT_EQ(r.DateOfTest, uninterrupted.DateOfTest);
  EXPECT_EQ(r.TimeOfTest, uninterrupted.TimeOfTest);
  EXPECT_EQ(r.BonusSys, uninterrupted.BonusSys);
  EXPECT_EQ(r.Mark, uninterrupted.Mark);
  EXPECT_EQ(r.Interrupt, uninterrupted.Interrupt);
  // The connection it ended on: the same address, another port.
  EXPECT_EQ(r.HostName.substr(0, r.HostName.rfind(':')),
            uninterrupted.HostName.substr(0, uninterrupted.HostName.rfind(':')));
  EXPECT_EQ(ServerLogWithoutBreak(r.LogOfTest), ServerLogWithoutBreak(uninterrupted.LogOfTest));

  // The test-taker's result window: the whole attempt.
  EXPECT_EQ(last.result.mark, whole.result.mark);
  EXPECT_EQ(last.result.duration, whole.result.duration);
  EXPECT_EQ(ClientLogWithoutBreak(last.result.log), ClientLogWithoutBreak(whole.result.log));
  EXPECT_NE(last.result.log.find(FormatText(session_texts::kBreakNote, kBreak)), std::string::npos)
      << Cp1251ToUtf8(last.result.log);
  EXPECT_EQ(last.notice, session_texts::kResumedNotice);
  EXPECT_EQ(std::to_string(last.result.mark), uninterrupted.Mark);
  // The question counter goes on across the break.
  std::vector<std::string> counters;
  for (const Wren* w : drops)
    for (const std::string& s : w->counters)
      if (counters.empty() || counters.back() != s) counters.push_back(s);
  for (const std::string& s : last.counters)
    if (counters.empty() || counters.back() != s) counters.push_back(s);
  EXPECT_EQ(counters, whole.counters);
  EXPECT_TRUE(last.messages.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Points, ClassroomDrops, ::testing::ValuesIn(kDropCases),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(Classroom, TheExactMarkIsNotABlendOfRoundedParts) {
  Make(Settings());
  Script(WithoutDrops(kPlain), [](TConnection) {});
  Attempt(Start());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Mark, "83") << "one right answer of priority 1 in six parts of 500";
  stored.clear();
  RunWithBreaks(DropAfter(kPlain, 6));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Mark, "83");
}

TEST_F(Classroom, AResumedAttemptKeepsTheSkipsItUsed) {
  Make(Settings(1));
  Script({kSkip, Ticks(2), kDrop}, [this](TConnection s) { list->Disconnected(s); });
  Attempt(Start());
  ASSERT_EQ(drops.size(), 1u);
  now += kBreak;
  Wren& back = Start();
  ASSERT_TRUE(back.T.Resume.has_value());
  EXPECT_EQ(back.T.Resume->SkipsLeft, 0);
  EXPECT_EQ(back.T.Settings.QuestsCount, 5) << "the attempt's own count";
  EXPECT_EQ(back.T.Resume->ElapsedSeconds, 2) << "the open question's seconds";
  // "Пропустить" stays disabled: the click does nothing and the open
  // question is answered.
  Script({kSkip, Typed("x"), Typed("x"), Typed("x"), Typed("a4"), Typed("x")}, {});
  loop.Steps.push_front([this] { EXPECT_FALSE(cur->skipEnabled); });
  Attempt(back);
  ASSERT_EQ(stored.size(), 1u);
  const std::string& log = stored[0].LogOfTest;
  ASSERT_NE(log.find("Вопрос пропущен"_w), std::string::npos);
  EXPECT_EQ(log.find("Вопрос пропущен"_w), log.rfind("Вопрос пропущен"_w))
      << "one skip in the record";
}

// A client of the documented messages is told the skips that are left in
// the choice's MissedCount, beside what is left of the questions.
TEST_F(Classroom, APlainClientIsToldTheSkipsThatAreLeft) {
  Make(Settings(1));
  Script({kSkip, Typed("x"), kDrop}, [this](TConnection s) { list->Disconnected(s); });
  Attempt(Start(false));
  ASSERT_EQ(drops.size(), 1u);
  Wren& back = Start(false);
  EXPECT_FALSE(back.T.Resume.has_value());
  EXPECT_EQ(back.T.Settings.MissedCount, 0);
  EXPECT_EQ(back.T.Settings.QuestsCount, 4) << "Q0 skipped and Q2 to Q4";
}

// Every pair of a client and a server with and without the extension ends
// with one record of the whole attempt; only both extended give its exact
// mark, the others the blend the documented messages allow.
TEST_F(Classroom, ExtendedAndPlainPeersOnEachSide) {
  struct Pair {
    bool Client, Server;
    const char* Mark;
  };
  for (const Pair p : {Pair{true, true, "83"}, Pair{false, true, "84"}, Pair{true, false, "84"},
                       Pair{false, false, "84"}}) {
    SCOPED_TRACE(std::string(p.Client ? "extended" : "plain") + " client, " +
                 (p.Server ? "extended" : "plain") + " server");
    stored.clear();
    drops.clear();
    Make(Settings(), p.Server);
    Wren& last = RunWithBreaks(DropAfter(kPlain, 6), p.Client);
    EXPECT_EQ(last.T.Resume.has_value(), p.Client && p.Server);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Mark, p.Mark);
    EXPECT_EQ(stored[0].Interrupt, YesNoText(false));
    EXPECT_EQ(stored[0].TimeOfTest, StatDurationText(15)) << "the open question's time counts";
    EXPECT_TRUE(last.messages.calls.empty());
    if (!(p.Client && p.Server)) {
      // The client counts afresh what is left of the attempt.
      EXPECT_EQ(last.counters.front(), "Вопрос 1 из 2"_w);
    }
  }
}

// Whatever cuts an attempt off, its record holds the time it ran (the open
// question's seconds included) and its mark so far.
TEST_F(Classroom, ACutOffAttemptKeepsItsTimeAndMark) {
  struct CutCase {
    const char* Name;
    int Grace;
    std::function<void(TConnection)> ServerSide;
    std::function<void()> After;
  };
  const CutCase cases[] = {
      {"teacher disconnects", 300, [this](TConnection s) { list->Kick(s); }, [] {}},
      {"deactivation", 300, [this](TConnection) { list->ResetAll(); }, [] {}},
      {"no grace", 0, [this](TConnection s) { list->Disconnected(s); }, [] {}},
      {"grace over", 300, [this](TConnection s) { list->Disconnected(s); },
       [this] {
         now += 300;
         list->Tick();
       }},
      {"server stopped", 300, [this](TConnection s) { list->Disconnected(s); },
       [this] { list->StoreHeld(); }},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    stored.clear();
    drops.clear();
    Make(Settings(), true, c.Grace);
    Script({Ticks(2), Typed("x"), Ticks(3), Typed("a1"), Ticks(4), kDrop}, c.ServerSide);
    Wren& w = Start();
    Attempt(w);
    ASSERT_EQ(drops.size(), 1u);
    c.After();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Interrupt, texts::kConnectionLost);
    EXPECT_EQ(stored[0].TimeOfTest, StatDurationText(9));
    EXPECT_EQ(w.engine.ElapsedSeconds(), 9);
    EXPECT_EQ(stored[0].Mark, "250");
    EXPECT_EQ(stored[0].Mark, std::to_string(w.engine.Mark()));
  }
}

// The added bytes read back as written; a reader of the documented layout
// stops before them.
TEST(ResumeExtension, TheAddedBytesReadBackAndThePlainFieldsStayWhereTheyWere) {
  for (const long double sum : {0.0L, 1500.0L, 1000.0L / 3.0L * 7.0L, 1e-30L, -2.5L}) {
    std::string bytes;
    AppendScoreSum(bytes, sum);
    TPayload p(bytes);
    EXPECT_EQ(ReadScoreSum(p), sum);
  }
  TResumeBlock block{3, 167, 1, 500.0L / 3.0L, 0, 22, 8, 12, 42, true, "log\r\nlines\r\n"};
  std::string reply = EncodeTestSettings(Settings(1));
  AppendResumeBlock(reply, block);
  TPayload p(reply);
  const TTestSettings settings = DecodeTestSettings(p);
  EXPECT_EQ(settings.MissedCount, 1);
  EXPECT_EQ(p.Position(), kSettingsPayloadSize);
  EXPECT_EQ(ReadResumeBlock(p), block);
  TPayload plain(EncodeTestSettings(settings));
  DecodeTestSettings(plain);
  EXPECT_FALSE(ReadResumeBlock(plain).has_value());

  std::string answer = EncodeAnswer({arAnswered, "[a1]", 250, 9});
  const TAnswerTally tally{1000.0L, 2, "more\r\n"};
  AppendAnswerTally(answer, tally);
  TPayload a(answer);
  EXPECT_EQ(DecodeAnswer(a), (TAnswerReport{arAnswered, "[a1]", 250, 9}));
  EXPECT_EQ(ReadAnswerTally(a), tally);
  TPayload choice(EncodeChooseTestWithResume(4));
  EXPECT_EQ(choice.ReadInt32(), 4);
  EXPECT_TRUE(ReadResumeTag(choice));
}

}  // namespace
}  // namespace orv
