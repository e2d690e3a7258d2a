// The server's connections and attempt records, without windows or sockets.

#include <gtest/gtest.h>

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

using namespace orv::literals;
using test::AnswerBytes;
using test::Bytes;
using test::Int;
using test::Z;

// Clients as raw transferers; the socket layer is two byte queues per client.
class HalyardTest : public ::testing::Test {
 protected:
  // The list takes its options from a static function, because the options are needed while list
  // is being built.
  HalyardTest() : list(Options()) {
    test::MemoryTest t;
    t.Caption = "Физика"_w;
    for (int i = 0; i < 3; ++i) t.Questions.push_back(test::SimpleQuestion(i));
    tests["t"] = t;
    // The offered test points at key "t" of tests, which every transferer's MemorySource reads
    // from.
    list.NetSettings.Tests.push_back({std::string("Физика"_w), "", "t", ""});
    list.MakeTransferer = [this](TConnection c) {
      return std::make_unique<TServerTransferer>(c, std::make_unique<test::MemorySource>(tests));
    };
    // Packets for a client are appended to its toClient queue and are delivered only by Pump.
    list.SendPacket = [this](TConnection s, std::string_view p) { peers[s].toClient += p; };
    list.CloseConnection = [this](TConnection s) {
      ++closes[s];
      // The close is reported back at once. A test can therefore check, right after the call, that
      // the connection is gone and its record stored.
      list.Disconnected(s);  // as a socket layer reporting at once
    };
    list.SaveStatItem = [this](const TStatItem& item) { stored.push_back(item); };
  }

  static THalyardOptions Options() {
    THalyardOptions o;
    // The trailing slash is kept; BonusSystem 100 becomes each record's BonusSys text.
    o.TmpDir = dir().path().string() + "/";
    o.BonusSystem = 100;
    o.DefaultSettings.QuestsCount = 3;
    o.DefaultSettings.QuestsByOrder = true;
    return o;
  }
  static test::TempDir& dir() {
    // A function-local static, because Options is static and runs before any member exists; the
    // folder lasts for the whole test program.
    static test::TempDir d;
    return d;
  }

  struct Peer {
    std::unique_ptr<test::Probe<>> client;
    std::string toClient;
  };

  TConnection Connect(std::intptr_t id, std::string address = "10.0.0.5", int port = 4000) {
    // The small integer id serves as the connection handle; each peer's outgoing packets queue in
    // pendingToServer.
    const auto s = reinterpret_cast<TConnection>(id);
    Peer& p = peers[s];
    p.client = std::make_unique<test::Probe<>>();
    p.client->OnSendPacket = [this, s](TConnection, std::string_view bytes) {
      pendingToServer.emplace_back(s, std::string(bytes));
    };
    list.Connect(s, address, port);
    return s;
  }

  // Pump repeats until a whole pass moves nothing. Server-bound packets go first in arrival order,
  // then each client's queue is swapped out before delivery, so replies produced during delivery
  // wait for the next pass.
  void Pump() {
    for (bool moved = true; moved;) {
      moved = false;
      while (!pendingToServer.empty()) {
        auto [s, bytes] = pendingToServer.front();
        pendingToServer.erase(pendingToServer.begin());
        list.DataReceived(s, bytes);
        moved = true;
      }
      for (auto& [s, p] : peers) {
        if (p.toClient.empty()) continue;
        std::string bytes;
        bytes.swap(p.toClient);
        p.client->ReceivePacket(bytes);
        moved = true;
      }
    }
  }

  // Only messages handled during this request count, and the result is the payload of the last of
  // them, or empty when there were none.
  std::string Request(TConnection s, TMessageKind kind, std::string payload = {}) {
    auto& c = *peers[s].client;
    c.handled.clear();
    c.QueueMessage(kind, std::move(payload));
    Pump();
    return c.handled.empty() ? std::string() : c.handled.back().second;
  }

  void Login(TConnection s) { Login(s, std::string("Иванов"_w)); }
  // The client's usual order of requests: test list, login, then the first offered test.
  void Login(TConnection s, const std::string& name) {
    Request(s, mkTestList);
    Request(s, mkLogin, Z(name) + Z("10А"_w));
    Request(s, mkChooseTest, Int(0));
  }

  std::vector<std::string> BulletLines(TConnection s) {
    std::vector<std::string> out;
    for (const auto& l : list.Find(s)->Window->Screen())
      if (l.Bullet) out.push_back(l.Text);
    return out;
  }

  test::FixedClock clock;
  std::map<std::string, test::MemoryTest> tests;
  TConnectionList list;
  std::map<TConnection, Peer> peers;
  std::vector<std::pair<TConnection, std::string>> pendingToServer;
  std::map<TConnection, int> closes;
  std::vector<TStatItem> stored;
};

TEST_F(HalyardTest, ConnectionsAreNumberedAndNeverReuseANumber) {
  const TConnection a = Connect(1), b = Connect(2), c = Connect(3);
  // Number 2 leaves with b and is not handed out again; d gets 4.
  list.Disconnected(b);
  const TConnection d = Connect(4);
  std::vector<int> numbers;
  for (const auto& info : list.Connections()) numbers.push_back(info.Number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list.Find(d)->Number, 4);
  (void)a, (void)c;
}

TEST_F(HalyardTest, DescriptionStartsWithTheAddressAndTakesTheNameLater) {
  const TConnection s = Connect(1, "192.168.1.20", 51000);
  const TConnectionInfo& c = *list.Find(s);
  EXPECT_EQ(c.Descr, "\"192.168.1.20\" - 192.168.1.20:51000");
  EXPECT_EQ(c.Image, ciConnected);
  EXPECT_EQ(c.NodeText, c.Descr);
  EXPECT_EQ(c.Window->Screen().at(0).Colour, TLogColour::Grey);
  list.HostNameFound(s, "pc-07");
  EXPECT_EQ(c.Descr, "\"pc-07\" - 192.168.1.20:51000");
  EXPECT_EQ(c.NodeText, c.Descr);
  EXPECT_EQ(c.Window->Caption(), c.Descr);
  list.Disconnected(s);
  // A host name that arrives after the disconnect finds no connection and changes nothing.
  list.HostNameFound(s, "late");  // the client is gone: nothing happens
  EXPECT_TRUE(list.Connections().empty());
}

TEST_F(HalyardTest, AFinishedAttemptIsStoredAndListed) {
  const TConnection s = Connect(1);
  Request(s, mkTestList);
  EXPECT_EQ(list.Find(s)->Image, ciWaiting);
  Request(s, mkLogin, Z("Иванов"_w) + Z("10А"_w));
  EXPECT_EQ(list.Find(s)->Image, ciLoggedIn);
  EXPECT_EQ(list.Find(s)->NodeText, "Иванов"_w);
  Request(s, mkChooseTest, Int(0));
  // Four answers for three questions. Outcome 2 is logged as skipped by the user, so that question
  // is asked again as "(4 из 3)". The record takes the last answer's mark, 10 × 4 = 40, and its
  // seconds, 60 + 3 = 63.
  const int outcomes[] = {1, 2, 1, 1};
  for (int i = 0; i < 4; ++i) {
    Request(s, mkQuestion);
    Request(s, mkAnswer, AnswerBytes(outcomes[i], "ответ"_w, 10 * (i + 1), 60 + i));
  }
  // The bullet lines are read while the attempt still runs, before the final request ends it.
  const std::vector<std::string> bullets = BulletLines(s);
  Request(s, mkQuestion);  // none left: the attempt ends
  std::vector<std::string> headings;
  for (const auto& b : bullets)
    if (b.find("Задан вопрос"_w) != std::string::npos) headings.push_back(b);
  ASSERT_EQ(headings.size(), 4u);
  EXPECT_NE(headings[0].find("(1 из 3)"_w), std::string::npos);
  EXPECT_NE(headings[2].find("(3 из 3)"_w), std::string::npos);
  EXPECT_NE(headings[3].find("(4 из 3)"_w), std::string::npos);

  ASSERT_EQ(stored.size(), 1u);
  const TStatItem& r = stored[0];
  EXPECT_EQ(r.FIO, "Иванов"_w);
  EXPECT_EQ(r.OtherInf, "10А"_w);
  EXPECT_EQ(r.TestName, "Физика"_w);
  EXPECT_EQ(r.TimeOfTest, FormatSeconds(63, false));
  EXPECT_EQ(r.Mark, "40");
  EXPECT_EQ(r.BonusSys, "100");
  EXPECT_EQ(r.Interrupt, "Нет"_w);
  EXPECT_EQ(r.HostName, "\"10.0.0.5\" - 10.0.0.5:4000");
  EXPECT_EQ(r.LogOfTest.substr(0, 2), "\r\n");
  EXPECT_NE(r.LogOfTest.find("Начало тестирования"_w), std::string::npos);
  EXPECT_NE(r.LogOfTest.find("Вопрос пропущен пользователем"_w), std::string::npos);
  EXPECT_NE(r.LogOfTest.find("Ответ пользователя:\r\n----\r\nответ\r\n---"_w), std::string::npos);
  ASSERT_EQ(list.SessionStats().size(), 1u);
  EXPECT_EQ(list.SessionStats()[0], r);
  const TConnectionInfo& c = *list.Find(s);
  // After the attempt, the connection goes back to waiting and its node shows the address again.
  EXPECT_EQ(c.Image, ciWaiting);
  EXPECT_EQ(c.NodeText, c.Descr);
  EXPECT_NE(c.Window->PastSessions().find("Иванов"_w), std::string::npos);
  EXPECT_FALSE(c.Window->Running());

  // Asking again after the end makes no second record.
  Request(s, mkQuestion);
  EXPECT_EQ(stored.size(), 1u);
}

TEST_F(HalyardTest, InterruptionIsMarkedInTheRecord) {
  const TConnection s = Connect(1);
  Login(s);
  Request(s, mkQuestion);
  // The reset comes before the outcome-3 answer, and the record marks the attempt as interrupted
  // ("Да").
  Request(s, mkReset);
  Request(s, mkAnswer, AnswerBytes(3, "", 0, 5));
  Request(s, mkQuestion);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, "Да"_w);
}

TEST_F(HalyardTest, ALostConnectionStoresTheAttemptAsBrokenOff) {
  const TConnection s = Connect(1);
  // A finished attempt first, so that the next one could inherit its figures.
  Login(s);
  for (int i = 0; i < 3; ++i) {
    Request(s, mkQuestion);
    Request(s, mkAnswer, AnswerBytes(1, "x", 77, 200));
  }
  Request(s, mkQuestion);
  ASSERT_EQ(stored.size(), 1u);
  // The second attempt is broken off right after its first question. It gets its own mark 0 and
  // time 0, not the 77 and 200 of the finished one.
  Login(s, std::string("Петров"_w));
  Request(s, mkQuestion);
  list.Disconnected(s);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].FIO, "Петров"_w);
  EXPECT_EQ(stored[1].Interrupt, "Обрыв соединения"_w);
  EXPECT_EQ(stored[1].Mark, "0");
  EXPECT_EQ(stored[1].TimeOfTest, StatDurationText(0)) << "its own time, not the 200 s before";
  EXPECT_EQ(list.SessionStats().size(), 1u) << "a broken-off attempt is not listed";
  EXPECT_TRUE(list.Connections().empty());
}

TEST_F(HalyardTest, NoRecordWithoutAnAttempt) {
  const TConnection s = Connect(1);
  const test::Probe<>& client = *peers[s].client;
  const auto repliedWith = [&client](TMessageKind kind) {
    return client.handled.size() == 1 && client.handled[0].first == kind;
  };
  EXPECT_NE(Request(s, mkTestList).find("Физика"_w), std::string::npos) << "the offered test";
  EXPECT_TRUE(repliedWith(mkTestList));
  Request(s, mkLogin, Z("a") + Z("b"));
  EXPECT_TRUE(repliedWith(mkLogin));
  const TConnectionInfo& c = *list.Find(s);
  EXPECT_EQ(c.Image, ciLoggedIn);
  EXPECT_EQ(c.Name, "a");
  EXPECT_EQ(c.Info, "b");
  // Converted at run time: clang 14 crashes on this literal as "..."_w here.
  const std::string loggedIn = Utf8ToCp1251("09:07:30 a (b) вошел в систему тестирования");
  EXPECT_EQ(BulletLines(s), std::vector<std::string>{loggedIn});

  // No test chosen: no question, and the attempt that never began is no record.
  EXPECT_EQ(Request(s, mkQuestion), std::string(1, '\0'));
  EXPECT_TRUE(repliedWith(mkQuestion));
  EXPECT_FALSE(c.Window->Running());
  list.Disconnected(s);
  EXPECT_TRUE(stored.empty());
  EXPECT_TRUE(list.SessionStats().empty());
  EXPECT_TRUE(list.Connections().empty());
}

TEST_F(HalyardTest, ABadPacketClosesTheConnectionAfterTheNoticeAndFreesItLater) {
  const TConnection s = Connect(1);
  Login(s);
  // A malformed packet makes the transferer send mkError and close the connection.
  list.DataReceived(s, Bytes({0x02, 0, 0, 0, 0, 0x80, 0xA3, 0, 0, 0x04}));
  // The transferer closed the connection from inside its own operation; the
  // record went only after that operation returned.
  EXPECT_EQ(closes[s], 1);
  EXPECT_TRUE(list.Connections().empty());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
  // The notice was queued before the close; Pump delivers it to the client only now.
  Pump();
  EXPECT_EQ(peers[s].client->handled.back().first, mkError);
}

TEST_F(HalyardTest, ResetAllSendsEveryClientAResetAndDisconnects) {
  const TConnection a = Connect(1), b = Connect(2);
  Login(a);
  // Both clients are reset and closed, but only a had an attempt, so only one record is stored.
  list.ResetAll();
  Pump();
  EXPECT_TRUE(list.Connections().empty());
  EXPECT_EQ(closes[a], 1);
  EXPECT_EQ(closes[b], 1);
  EXPECT_EQ(peers[a].client->handled.back().first, mkReset);
  EXPECT_EQ(peers[b].client->handled.back().first, mkReset);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
}

TEST_F(HalyardTest, OffersAreThoseOfTheMomentOfConnecting) {
  const TConnection a = Connect(1);
  // A test added after a connects is offered only to connections made afterwards.
  list.NetSettings.Tests.push_back({std::string("Химия"_w), "", "c", ""});
  const TConnection b = Connect(2);
  EXPECT_EQ(list.Find(a)->Transferer->NetSettings.Tests.size(), 1u);
  EXPECT_EQ(list.Find(b)->Transferer->NetSettings.Tests.size(), 2u);
  // The test list reply is built once for the connections with the same
  // offers and holds what each was offered.
  const TConnection c = Connect(3);
  const auto& replyA = list.Find(a)->Transferer->TestListReply;
  const auto& replyB = list.Find(b)->Transferer->TestListReply;
  ASSERT_TRUE(replyA && replyB);
  // b and c connected with the same offers and share one reply object, while a's reply encodes its
  // own single offer.
  EXPECT_EQ(replyB.get(), list.Find(c)->Transferer->TestListReply.get());
  EXPECT_EQ(*replyA, EncodeTestList(list.Find(a)->Transferer->NetSettings));
  EXPECT_EQ(*replyB, EncodeTestList(list.NetSettings));
}

}  // namespace
}  // namespace orv
