// Attempts whose connection dropped: kept for a grace period, taken over by
// the same test-taker's new connection, stored as broken off when nobody
// comes back. The clients are raw transferers that follow the dialogue as a
// client does after reconnecting (test list, login, choice, questions), each
// counting its own mark and seconds from its choice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "MemoryTest.h"
#include "NetTestSupport.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "net/HalyardServer.h"
#include "net/HalyardTexts.h"
#include "session/SessionTypes.h"
#include "support/FixedClock.h"

namespace orv {
namespace {

using test::AnswerBytes;
using test::Int;
using test::Z;

constexpr int kBonus = 100;
constexpr int kSecondsPerAnswer = 10;

struct Taker {
  std::string Name;
  std::string Info;
  std::string Address;
};

// Where a connection drops, counted in the client's steps.
enum class DropAt {
  AfterChoice,     // the test was chosen, no question asked yet
  QuestionOpen,    // a question arrived and its answer was never sent
  DuringTransfer,  // the client asked for the large question and got part of it
};

class HeldAttempt : public ::testing::Test {
 protected:
  HeldAttempt() {
    test::MemoryTest t;
    t.Caption = Utf8ToCp1251("Физика");
    for (int i = 0; i < 3; ++i) t.Questions.push_back(test::SimpleQuestion(i));
    // Q1 takes several packets: a drop can come in the middle of it.
    t.Questions[1].AttachFile = "PICTURE1.JPG";
    t.Files["PICTURE1.JPG"] = std::string(3000, 'p');
    tests["t"] = t;
  }

  void Make(int grace, bool breakCounts = false, TTestSettings settings = Defaults()) {
    THalyardOptions o;
    o.TmpDir = dir.path().string() + "/";
    o.BonusSystem = kBonus;
    o.DefaultSettings = settings;
    o.DropGraceSeconds = grace;
    o.BreakTimeCounts = breakCounts;
    list = std::make_unique<TConnectionList>(o);
    list->NetSettings.Tests.push_back({tests["t"].Caption, "", "t", ""});
    list->MakeTransferer = [this](TConnection c) {
      return std::make_unique<TServerTransferer>(c, std::make_unique<test::MemorySource>(tests));
    };
    list->SendPacket = [this](TConnection s, std::string_view p) { toClient[s] += p; };
    list->CloseConnection = [this](TConnection s) { list->Disconnected(s); };
    list->SaveStatItem = [this](const TStatItem& item) { stored.push_back(item); };
    list->NowSeconds = [this] { return now; };
    list->OnEvent = [this](const TConnectionInfo&, const std::string& e) { events.push_back(e); };
  }

  static TTestSettings Defaults() {
    TTestSettings s;
    s.QuestsCount = 3;
    s.QuestsByOrder = true;
    s.MissedCount = -1;
    return s;
  }

  // A client as it is after connecting: it counts its own mark and seconds.
  struct Client {
    std::unique_ptr<test::Probe<>> T;
    Taker Who;
    int Score = 0;  // right answers on this connection
    int Answered = 0;
    int Seconds = 0;
    std::string Last;  // the question last received
    TTestSettings Settings;
  };

  TConnection Connect(const Taker& who) {
    const auto s = reinterpret_cast<TConnection>(++lastId);
    Client& c = clients[s];
    c.T = std::make_unique<test::Probe<>>();
    c.Who = who;
    c.T->OnSendPacket = [this, s](TConnection, std::string_view b) { toServer[s] += b; };
    list->Connect(s, who.Address, 4000 + static_cast<int>(lastId));
    return s;
  }

  void Pump() {
    for (bool moved = true; moved;) {
      moved = false;
      for (auto& [s, bytes] : toServer) {
        if (bytes.empty()) continue;
        std::string b;
        b.swap(bytes);
        list->DataReceived(s, b);
        moved = true;
      }
      for (auto& [s, bytes] : toClient) {
        if (bytes.empty() || clients.count(s) == 0) continue;
        std::string b;
        b.swap(bytes);
        clients[s].T->ReceivePacket(b);
        moved = true;
      }
    }
  }

  std::string Request(TConnection s, TMessageKind kind, std::string payload = {}) {
    auto& t = *clients[s].T;
    t.handled.clear();
    t.QueueMessage(kind, std::move(payload));
    Pump();
    return t.handled.empty() ? std::string() : t.handled.back().second;
  }

  void Begin(TConnection s) {
    Client& c = clients[s];
    Request(s, mkTestList);
    Request(s, mkLogin, Z(c.Who.Name) + Z(c.Who.Info));
    TPayload reply(Request(s, mkChooseTest, Int(0)));
    c.Settings = DecodeTestSettings(reply);
  }

  // Asks for the next question; false when none is left.
  bool Ask(TConnection s) {
    Client& c = clients[s];
    const std::string reply = Request(s, mkQuestion);
    if (reply.empty() || reply[0] == '\0') return false;
    for (const char* q : {"Q0", "Q1", "Q2"})
      if (reply.find(q) != std::string::npos) c.Last = q;
    return true;
  }

  // The test-taker skips Q0 the first time, gets Q1 wrong and the others
  // right; the client reports the mean of its own answers.
  void Answer(TConnection s) {
    Client& c = clients[s];
    c.Seconds += kSecondsPerAnswer;
    if (c.Last == "Q0" && !skippedQ0) {
      skippedQ0 = true;
      const int mark = c.Answered > 0 ? c.Score * kBonus / c.Answered : 0;
      Request(s, mkAnswer, AnswerBytes(arSkipped, "", mark, c.Seconds));
      return;
    }
    ++c.Answered;
    if (c.Last != "Q1") ++c.Score;
    const int mark = static_cast<int>(std::lround(double(c.Score) * kBonus / c.Answered));
    Request(s, mkAnswer, AnswerBytes(arAnswered, c.Last, mark, c.Seconds));
  }

  // Steps (a question and its answer each) until `steps` are done or the
  // attempt ends; true when it ended.
  bool Run(TConnection s, int steps = 100) {
    for (int i = 0; i < steps; ++i) {
      if (!Ask(s)) return true;
      Answer(s);
    }
    return false;
  }

  void Drop(TConnection s) {
    list->Disconnected(s);
    clients.erase(s);
    toClient.erase(s);
    toServer.erase(s);
  }

  // The connection drops while the reply to mkQuestion is on its way: the
  // server got the request and sent the first packet of a long reply.
  void DropDuringTransfer(TConnection s) {
    clients[s].T->QueueMessage(mkQuestion, {});
    list->DataReceived(s, toServer[s]);
    toServer[s].clear();
    ASSERT_GT(list->Find(s)->Transferer->QueuedMessages(), 0u) << "the reply is still being sent";
    Drop(s);
  }

  // The uninterrupted attempt of a taker.
  TStatItem Uninterrupted(const Taker& who) {
    skippedQ0 = false;
    const std::size_t before = stored.size();
    const TConnection s = Connect(who);
    Begin(s);
    EXPECT_TRUE(Run(s));
    EXPECT_EQ(stored.size(), before + 1);
    TStatItem r = stored.back();
    stored.pop_back();
    Drop(s);
    skippedQ0 = false;
    return r;
  }

  // The test-taker skips Q0 once in an attempt, whichever connection asks.
  bool skippedQ0 = false;
  std::int64_t now = 1000;
  std::intptr_t lastId = 0;
  test::FixedClock clock;
  test::TempDir dir;
  std::map<std::string, test::MemoryTest> tests;
  std::unique_ptr<TConnectionList> list;
  std::map<TConnection, Client> clients;
  std::map<TConnection, std::string> toServer, toClient;
  std::vector<TStatItem> stored;
  std::vector<std::string> events;
  const Taker ivanov{Utf8ToCp1251("Иванов"), Utf8ToCp1251("10А"), "10.0.0.5"};
};

// The log lines of a record (time stamps included) with the lines of the
// break removed: the break and resume notes, and a question asked again
// because its answer never arrived.
std::vector<std::string> LogWithoutBreak(const std::string& log) {
  const std::string lost = std::string(texts::kConnectionLost);
  const std::string resumed = Utf8ToCp1251("Продолжение после перерыва");
  const std::string asked = Utf8ToCp1251("Задан вопрос");
  const std::string priority = Utf8ToCp1251("Приоритет вопроса");
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= log.size()) {
    const std::size_t end = std::min(log.find("\r\n", from), log.size());
    lines.push_back(log.substr(from, end - from));
    from = end + 2;
  }
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.find(resumed) != std::string::npos) continue;
    if (line.size() >= lost.size() &&
        line.compare(line.size() - lost.size(), lost.size(), lost) == 0) {
      // A question asked just before the break was asked again after it.
      while (!out.empty() && (out.back().find(asked) != std::string::npos ||
                              out.back().find(priority) != std::string::npos))
        out.pop_back();
      continue;
    }
    out.push_back(line);
  }
  return out;
}

struct DropCase {
  const char* Name;
  int StepsBefore;  // questions asked and answered (or skipped) before the drop
  DropAt At;
};

class HeldAttemptDrops : public HeldAttempt, public ::testing::WithParamInterface<DropCase> {};

TEST_P(HeldAttemptDrops, ResumedAttemptStoresOneRecordLikeAnUninterruptedOne) {
  Make(300);
  const TStatItem whole = Uninterrupted(ivanov);
  ASSERT_EQ(whole.Mark, "67") << "two of three right";

  const DropCase& p = GetParam();
  const TConnection first = Connect(ivanov);
  Begin(first);
  ASSERT_FALSE(Run(first, p.StepsBefore));
  if (p.At == DropAt::QuestionOpen) {
    ASSERT_TRUE(Ask(first));
  }
  if (p.At == DropAt::DuringTransfer) {
    ASSERT_EQ(p.StepsBefore, 1) << "the long Q1 comes after Q0 is skipped";
    DropDuringTransfer(first);
  } else {
    Drop(first);
  }
  EXPECT_TRUE(stored.empty()) << "held, not stored";
  ASSERT_EQ(list->Held().size(), 1u);
  now += 42;
  list->Tick();
  EXPECT_TRUE(stored.empty()) << "the grace period runs";

  const TConnection second = Connect(ivanov);
  Begin(second);
  EXPECT_TRUE(list->Held().empty()) << "taken over";
  EXPECT_TRUE(list->Find(second)->Window->Running());
  EXPECT_TRUE(Run(second));
  ASSERT_EQ(stored.size(), 1u);
  const TStatItem& r = stored[0];
  EXPECT_EQ(r.FIO, whole.FIO);
  EXPECT_EQ(r.OtherInf, whole.OtherInf);
  EXPECT_EQ(r.TestName, whole.TestName);
  EXPECT_EQ(r.DateOfTest, whole.DateOfTest);
  EXPECT_EQ(r.Mark, whole.Mark);
  EXPECT_EQ(r.BonusSys, whole.BonusSys);
  EXPECT_EQ(r.Interrupt, whole.Interrupt);
  EXPECT_EQ(r.TimeOfTest, whole.TimeOfTest) << "the break does not count by default";
  EXPECT_EQ(LogWithoutBreak(r.LogOfTest), LogWithoutBreak(whole.LogOfTest));
  EXPECT_NE(r.LogOfTest.find(Utf8ToCp1251("Продолжение после перерыва 42 сек")), std::string::npos);
  EXPECT_EQ(list->SessionStats().size(), 2u) << "the uninterrupted attempt and this one";
  // The window counts each question once, the one asked again included.
  std::vector<std::string> counts;
  for (const std::string& past : {list->Find(second)->Window->PastSessions()})
    for (const char* n : {"(1 из 3)", "(2 из 3)", "(3 из 3)", "(4 из 3)", "(5 из 3)"})
      if (past.find(Utf8ToCp1251(n)) != std::string::npos) counts.push_back(n);
  EXPECT_EQ(counts, (std::vector<std::string>{"(1 из 3)", "(2 из 3)", "(3 из 3)", "(4 из 3)"}))
      << "Q0 skipped comes back as the fourth";
  // Nothing more is stored later.
  now += 1000;
  list->Tick();
  list->StoreHeld();
  EXPECT_EQ(stored.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Points, HeldAttemptDrops,
    ::testing::Values(DropCase{"AfterChoice", 0, DropAt::AfterChoice},
                      DropCase{"AfterASkip", 1, DropAt::AfterChoice},
                      DropCase{"AfterTwoSteps", 2, DropAt::AfterChoice},
                      DropCase{"WithTheFirstQuestionOpen", 0, DropAt::QuestionOpen},
                      DropCase{"WithAnAnsweredQuestionOpen", 2, DropAt::QuestionOpen},
                      DropCase{"DuringAQuestionsTransfer", 1, DropAt::DuringTransfer},
                      DropCase{"BeforeTheLastQuestion", 3, DropAt::AfterChoice}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST_F(HeldAttempt, TheClientIsToldWhatIsLeftOfQuestionsAndTime) {
  TTestSettings s = Defaults();
  s.TimeLimitForAlTest = true;
  s.GlobalTimeLimit = 100;
  for (const bool counts : {false, true}) {
    SCOPED_TRACE(counts);
    stored.clear();
    skippedQ0 = false;
    Make(300, counts, s);
    const TConnection first = Connect(ivanov);
    Begin(first);
    EXPECT_EQ(clients[first].Settings.GlobalTimeLimit, 100);
    Run(first, 2);  // Q0 skipped, Q1 answered: 20 seconds
    Drop(first);
    now += 30;
    const TConnection second = Connect(ivanov);
    Begin(second);
    const int used = counts ? 50 : 20;
    EXPECT_EQ(clients[second].Settings.GlobalTimeLimit, 100 - used);
    EXPECT_EQ(clients[second].Settings.QuestsCount, 2) << "Q2 and the skipped Q0";
    EXPECT_TRUE(Run(second));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].TimeOfTest, StatDurationText(used + 2 * kSecondsPerAnswer));
    Drop(second);
  }
}

TEST_F(HeldAttempt, AfterTheGracePeriodTheAttemptIsStoredOnceAndALoginStartsAfresh) {
  Make(300);
  const TStatItem whole = Uninterrupted(ivanov);
  const TConnection first = Connect(ivanov);
  Begin(first);
  Run(first, 2);
  Drop(first);
  now += 299;
  list->Tick();
  EXPECT_TRUE(stored.empty());
  now += 1;
  list->Tick();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, texts::kConnectionLost);
  EXPECT_EQ(stored[0].Mark, "0") << "Q1 answered wrong";
  EXPECT_EQ(stored[0].TimeOfTest, StatDurationText(2 * kSecondsPerAnswer));
  EXPECT_NE(stored[0].LogOfTest.find(texts::kConnectionLost), std::string::npos);
  EXPECT_TRUE(list->Held().empty());
  EXPECT_TRUE(list->SessionStats().size() == 1u) << "a broken-off attempt is not listed";
  list->Tick();
  list->StoreHeld();
  EXPECT_EQ(stored.size(), 1u) << "exactly once";

  skippedQ0 = false;
  const TConnection second = Connect(ivanov);
  Begin(second);
  EXPECT_EQ(clients[second].Settings.QuestsCount, 3) << "a new attempt";
  EXPECT_TRUE(Run(second));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].Mark, whole.Mark);
  EXPECT_EQ(stored[1].LogOfTest, whole.LogOfTest);
}

TEST_F(HeldAttempt, OnlyTheSameTakerFromTheSameAddressTakesTheAttemptOver) {
  Make(300);
  const TConnection first = Connect(ivanov);
  Begin(first);
  Run(first, 2);
  Drop(first);
  const Taker others[] = {
      {Utf8ToCp1251("Петров"), ivanov.Info, ivanov.Address},
      {ivanov.Name, Utf8ToCp1251("10Б"), ivanov.Address},
      {ivanov.Name, ivanov.Info, "10.0.0.6"},
  };
  for (const Taker& other : others) {
    SCOPED_TRACE(Cp1251ToUtf8(other.Name + " " + other.Info + " " + other.Address));
    const TConnection s = Connect(other);
    Begin(s);
    EXPECT_EQ(clients[s].Settings.QuestsCount, 3) << "an attempt of its own";
    EXPECT_EQ(list->Held().size(), 1u);
    ASSERT_TRUE(Ask(s));
    EXPECT_EQ(clients[s].Last, "Q0");
    Drop(s);  // held too: now two
    ASSERT_EQ(list->Held().size(), 2u);
    list->StoreHeld();  // not the first one's alone
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].FIO, ivanov.Name);
    EXPECT_EQ(stored[1].FIO, other.Name);
    stored.clear();
    // Put Ivanov's attempt back for the next case.
    skippedQ0 = false;
    const TConnection again = Connect(ivanov);
    Begin(again);
    Run(again, 2);
    Drop(again);
  }
  // The port may differ: the address is what counts.
  const TConnection back = Connect(ivanov);
  Begin(back);
  EXPECT_TRUE(list->Held().empty());
  EXPECT_EQ(clients[back].Settings.QuestsCount, 2);
}

// The teacher sees the grace time run down and may store a held attempt at
// once or drop it; either way it is no longer there to be taken over.
TEST_F(HeldAttempt, TheTeacherStoresOrDropsAHeldAttemptByHand) {
  for (const bool store : {true, false}) {
    SCOPED_TRACE(store ? "stored" : "dropped");
    Make(300);
    stored.clear();
    skippedQ0 = false;
    const TConnection first = Connect(ivanov);
    Begin(first);
    Run(first, 2);
    Ask(first);  // Q2 stands on the screen
    now += 4;
    Drop(first);
    ASSERT_EQ(list->Held().size(), 1u);
    const THeldAttempt& held = list->Held()[0];
    EXPECT_EQ(list->GraceLeft(held), 300);
    now += 100;
    EXPECT_EQ(list->GraceLeft(held), 200);
    const std::int32_t id = held.Id;
    EXPECT_FALSE(list->StoreHeldNow(id + 1)) << "no such attempt";
    EXPECT_TRUE(store ? list->StoreHeldNow(id) : list->DropHeld(id));
    EXPECT_TRUE(list->Held().empty());
    EXPECT_FALSE(list->DropHeld(id)) << "gone already";
    if (store) {
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_EQ(stored[0].Interrupt, texts::kConnectionLost);
      EXPECT_EQ(stored[0].TimeOfTest, StatDurationText(2 * kSecondsPerAnswer + 4))
          << "the open question's seconds count";
    } else {
      EXPECT_TRUE(stored.empty());
    }
    const TConnection back = Connect(ivanov);
    Begin(back);
    EXPECT_EQ(clients[back].Settings.QuestsCount, 3) << "a new attempt";
    Drop(back);
    list->StoreHeld();
  }
}

TEST_F(HeldAttempt, WithoutGraceALostConnectionIsStoredAtOnce) {
  Make(0);
  const TConnection s = Connect(ivanov);
  Begin(s);
  Run(s, 2);
  Drop(s);
  EXPECT_TRUE(list->Held().empty());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, texts::kConnectionLost);
  EXPECT_EQ(stored[0].LogOfTest.find(texts::kConnectionLost), std::string::npos)
      << "the log as it always was";
}

TEST_F(HeldAttempt, NothingIsHeldOutsideAnAttempt) {
  Make(300);
  const TConnection s = Connect(ivanov);
  Begin(s);
  EXPECT_TRUE(Run(s));
  ASSERT_EQ(stored.size(), 1u);
  Request(s, mkLogin, Z(ivanov.Name) + Z(ivanov.Info));  // logged in, no test chosen
  Drop(s);
  EXPECT_TRUE(list->Held().empty());
  // An attempt the client interrupted is over: it is stored, not held.
  const TConnection t = Connect(ivanov);
  Begin(t);
  Ask(t);
  Request(t, mkAnswer, AnswerBytes(arInterrupted, "", 0, 5));
  Drop(t);
  EXPECT_TRUE(list->Held().empty());
  EXPECT_EQ(stored.size(), 2u);
}

TEST_F(HeldAttempt, AClientTheTeacherDisconnectsIsStoredAtOnce) {
  Make(300);
  const TConnection s = Connect(ivanov);
  Begin(s);
  Run(s, 2);
  list->Kick(s);  // the socket layer of the fixture reports the close at once
  EXPECT_TRUE(list->Held().empty());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, texts::kConnectionLost);
}

TEST_F(HeldAttempt, ShutdownStoresHeldAndRunningAttempts) {
  Make(300);
  const TConnection first = Connect(ivanov);
  Begin(first);
  Run(first, 1);
  Drop(first);
  const TConnection second = Connect({Utf8ToCp1251("Петров"), "", "10.0.0.7"});
  Begin(second);
  Run(second, 1);
  list->ResetAll();
  EXPECT_TRUE(list->Held().empty());
  EXPECT_TRUE(list->Connections().empty());
  ASSERT_EQ(stored.size(), 2u);
  for (const TStatItem& r : stored) EXPECT_EQ(r.Interrupt, texts::kConnectionLost);
}

TEST_F(HeldAttempt, TheWindowAndTheEventsShowTheBreakAndTheResume) {
  Make(300);
  const TConnection first = Connect(ivanov);
  Begin(first);
  Run(first, 2);
  const std::size_t linesBefore = list->Find(first)->Window->Screen().size();
  Drop(first);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), Utf8ToCp1251("09:07:30 Соединение потеряно, попытка сохраняется 5 мин"));
  events.clear();
  now += 7;
  const TConnection second = Connect(ivanov);
  Begin(second);
  const auto& screen = list->Find(second)->Window->Screen();
  ASSERT_GE(screen.size(), linesBefore + 2) << "the earlier lines come back";
  EXPECT_EQ(screen[linesBefore].Text,
            Utf8ToCp1251("09:07:30 Соединение потеряно, попытка сохраняется 5 мин"));
  const std::string resumed = Utf8ToCp1251(
      "09:07:30 Соединение восстановлено: тест \"Физика\" продолжается после перерыва 7 сек");
  EXPECT_EQ(screen[linesBefore + 1].Text, resumed);
  // The server's log gets the resume, not the lines put back.
  EXPECT_EQ(std::count(events.begin(), events.end(), resumed), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(),
                       Utf8ToCp1251("09:07:30 Соединение потеряно, попытка сохраняется 5 мин")),
            0);
  // The question count goes on: the next question is the third.
  ASSERT_TRUE(Ask(second));
  bool third = false;
  for (const auto& l : list->Find(second)->Window->Screen())
    third = third || l.Text.find(Utf8ToCp1251("(3 из 3)")) != std::string::npos;
  EXPECT_TRUE(third);
}

}  // namespace
}  // namespace orv
