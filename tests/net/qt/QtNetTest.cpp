// The server and clients over loopback sockets, in one process on one thread.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MemoryTest.h"
#include "NetTestSupport.h"
#include "model/Cp1251.h"
#include "net/ClientTransferer.h"
#include "net/HalyardServer.h"
#include "net/HalyardTexts.h"
#include "net/NetworkQuestionSource.h"
#include "net/Packet.h"
#include "net/qt/QtEpollDispatcher.h"
#include "net/qt/QtLoadRunner.h"
#include "net/qt/QtNetServer.h"
#include "qtsupport/QtEventLoop.h"
#include "session/SessionFakes.h"
#include "support/Bytes.h"

namespace orv {
namespace {

using namespace orv::literals;

// The application lives from before the first test to after the last, and
// goes before the process's own teardown, so that Qt's threads end first.
QCoreApplication* gApp = nullptr;

// Registered once through AddGlobalTestEnvironment below, so its SetUp runs before the first test
// of the binary and its TearDown after the last, around every fixture that touches sockets.
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because QCoreApplication keeps references to argc and argv for its whole life, so
    // they must outlive the application object.
    static int argc = 1;
    static char name[] = "net_QtNetTest";
    static char* argv[] = {name, nullptr};
#ifdef ORV_TEST_EPOLL_DISPATCHER
    // The same tests on the dispatcher of orvnet serve and load.
    QCoreApplication::setEventDispatcher(new TEpollDispatcher);
#endif
    // Constructed only after any custom dispatcher is installed, since Qt takes the main thread's
    // dispatcher when the application is created.
    gApp = new QCoreApplication(argc, argv);
  }
  void TearDown() override {
    delete gApp;
    gApp = nullptr;
  }
};
// Google Test takes ownership of the environment; the constant exists only so that registration
// happens during static initialisation.
const auto* const kAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Valid only between the environment's SetUp and TearDown; outside that window gApp is null.
QCoreApplication& App() {
  return *gApp;
}

// Runs the event loop until the condition holds; a run that never gets there
// fails after a generous bound instead of hanging the suite.
bool Spin(const std::function<bool()>& done, int boundMillis = 60000) {
  // The deadline starts now, so a bound of 5000 gives up about five seconds after the call
  // whatever the condition does.
  QDeadlineTimer bound(boundMillis);
  // The condition is checked before any waiting, so one that already holds returns at once without
  // processing a single event.
  while (!done()) {
    if (bound.hasExpired()) return false;
    // Blocks for at most 100 ms when nothing is pending, so the deadline is rechecked at least
    // that often even on a silent loop.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  return true;
}

// Each test gets a six-question bank under key "t", records collected in stored, and a server
// listening on an ephemeral loopback port.
class QtNet : public ::testing::Test {
 protected:
  // list is built from Options(), which reads dir.path(); this works because dir is declared
  // before list and is therefore constructed first.
  QtNet() : list(Options()) {
    App();
    test::MemoryTest t;
    t.Caption = "Сеть"_w;
    for (int i = 0; i < 6; ++i) {
      t.Questions.push_back(test::SimpleQuestion(i));
      // Only questions 0 and 3 match, so every full attempt carries two 20000-byte pictures, the
      // figure the load test multiplies by.
      if (i % 3 == 0) {
        const std::string name = "PICTURE" + std::to_string(i) + ".JPG";
        t.Questions.back().AttachFile = name;
        t.Files[name] = test::Pattern(20000, unsigned(i));
      }
    }
    tests["t"] = t;
    list.NetSettings.Tests.push_back({std::string("Сеть"_w), "", "t", ""});
    // Called once per accepted connection: each connection gets its own server transferer over a
    // source built from tests.
    list.MakeTransferer = [this](TConnection c) {
      return std::make_unique<TServerTransferer>(c, std::make_unique<test::MemorySource>(tests));
    };
    // Every record the server saves lands here for the tests to inspect.
    list.SaveStatItem = [this](const TStatItem& item) { stored.push_back(item); };
    server = std::make_unique<TQtNetServer>(list);
    // EXPECT rather than ASSERT because Google Test's fatal assertions cannot be used in a
    // constructor; port 0 lets the system pick, and Port() reports the choice.
    EXPECT_TRUE(server->Listen(0, QHostAddress::LocalHost)) << server->ErrorText();
  }
  // Reset first because stored is declared after server and would otherwise be destroyed before
  // it, while the list's callbacks still point at it.
  ~QtNet() override { server.reset(); }

  // The old server goes first so its listener closes; the new one shares list, so stored and the
  // connection list carry over to it.
  void Restart(const TQtServerLimits& limits) {
    server.reset();
    server = std::make_unique<TQtNetServer>(list, limits);
    ASSERT_TRUE(server->Listen(0, QHostAddress::LocalHost)) << server->ErrorText();
  }

  THalyardOptions Options() {
    THalyardOptions o;
    o.TmpDir = dir.path().string() + "/";
    // Six asked out of six, in order, so every attempt walks Q0 to Q5 and the counts below are
    // exact.
    o.DefaultSettings.QuestsCount = 6;
    o.DefaultSettings.QuestsByOrder = true;
    o.DefaultSettings.MissedCount = 1;
    return o;
  }

  test::TempDir dir;
  std::map<std::string, test::MemoryTest> tests;
  TConnectionList list;
  std::unique_ptr<TQtNetServer> server;
  std::vector<TStatItem> stored;
};

// Without think time, and with a short one driven by the loop's timers.
class QtNetLoad : public QtNet, public ::testing::WithParamInterface<int> {};

// 40 clients with 2 attempts each: 80 attempts, 80 × 6 questions and 80 × 2 × 20000 attachment
// bytes, as the expectations spell out.
TEST_P(QtNetLoad, ASmallLoadRunFinishesWithEveryAttemptStored) {
  TQtLoadRunner runner("127.0.0.1", server->Port(), 40, 2, 0, GetParam());
  const TLoadResult r = runner.Run();
  EXPECT_EQ(r.Finished, 40);
  EXPECT_EQ(r.Failed, 0) << (r.Failures.empty() ? "" : r.Failures[0]);
  EXPECT_EQ(r.Attempts, 80);
  EXPECT_EQ(r.Questions, 80 * 6);
  EXPECT_EQ(r.AttachmentBytes, 80u * 2 * 20000);
  // Records are checked only after the server has dropped every connection, so no attempt is still
  // being closed when they are counted.
  ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
  ASSERT_EQ(stored.size(), 80u);
  for (const TStatItem& s : stored) EXPECT_EQ(s.Interrupt, "Нет"_w);
  EXPECT_EQ(list.SessionStats().size(), 80u);
  // The counter ends at 40, the number of clients, even though 80 attempts were made.
  EXPECT_EQ(list.Counter(), 40);
}
// Think time of 0 ms and of 2 ms per step.
INSTANTIATE_TEST_SUITE_P(ThinkMillis, QtNetLoad, ::testing::Values(0, 2));

TEST(LoadThinkTime, DrawsStayWithinHalfAndOneAndAHalfTimes) {
  // Zero and negative inputs both give no pause.
  EXPECT_EQ(DrawThinkTime(0), 0);
  EXPECT_EQ(DrawThinkTime(-5), 0);
  for (const int millis : {1, 2, 7, 2000}) {
    // least starts at 2 × millis, above any allowed draw, and most at 0, so the first draw sets
    // both bounds.
    int least = millis * 2, most = 0;
    for (int i = 0; i < 2000; ++i) {
      const int t = DrawThinkTime(millis);
      least = std::min(least, t);
      most = std::max(most, t);
    }
    EXPECT_GE(least, millis / 2) << millis;
    // The allowed range is half to one and a half times the input, in integer division: 7 gives 3
    // to 10, and 1 gives 0 to 1.
    EXPECT_LE(most, millis / 2 + millis) << millis;
    // The spread is only required from 7 up; for 1 and 2 the test checks the bounds alone.
    if (millis >= 7) {
      EXPECT_LT(least, most) << millis;  // drawn, not one fixed pause
    }
  }
}

// A client transferer on a socket, waiting through the Qt event loop.
struct SocketClient {
  // Member order matters: socket and loop are constructed before the client that takes them, and
  // the client is destroyed before the socket.
  explicit SocketClient(quint16 port) : client(&socket, loop) {
    // Outgoing packets go straight onto the socket; the client does its own framing.
    client.OnSendPacket = [this](TConnection, std::string_view p) {
      socket.write(p.data(), qint64(p.size()));
    };
    client.OnCloseConnection = [this](TConnection) { socket.disconnectFromHost(); };
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
      // A read can hold part of a packet or several packets; the bytes are handed on exactly as
      // they arrived.
      const QByteArray bytes = socket.readAll();
      client.ReceivePacket(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { client.ConnectionLost(); });
    socket.connectToHost("127.0.0.1", port);
    // Waits through the event loop until the connection is up; EXPECT because this is a
    // constructor.
    EXPECT_TRUE(Spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  }
  // The socket outlives the transferer: its last signals must not reach it.
  ~SocketClient() { QObject::disconnect(&socket, nullptr, nullptr, nullptr); }
  QTcpSocket socket;
  TQtEventLoop loop;
  TClientTransferer client;
};

// One answered question (mark 10), then the connection drops mid-question; the attempt must be
// stored as broken off.
TEST_F(QtNet, ADroppedConnectionStoresTheAttemptAsBrokenOff) {
  SocketClient c(server->Port());
  c.client.SetWorkDir(dir.path().string());
  ASSERT_TRUE(c.client.RequestTestList());
  ASSERT_EQ(c.client.NetSettings.Tests.size(), 1u);
  ASSERT_TRUE(c.client.SendLogin("Сидоров"_w, "7Б"_w));
  ASSERT_TRUE(c.client.ChooseTest(0));
  ASSERT_TRUE(c.client.RequestQuestion());
  EXPECT_EQ(c.client.Question.AttachType, atPicture);
  ASSERT_TRUE(c.client.SendAnswer(1, "[x]", 10));
  ASSERT_TRUE(c.client.RequestQuestion());
  // abort() resets the connection at once without flushing, which stands in for a lost network.
  c.socket.abort();
  ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].FIO, "Сидоров"_w);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
  EXPECT_EQ(stored[0].Mark, "10");
  // A dropped attempt adds nothing to SessionStats, unlike the finished and user-interrupted
  // attempts counted in the other tests.
  EXPECT_TRUE(list.SessionStats().empty());
}

// Over loopback with a grace period of a second: a dropped attempt is taken
// over by the same test-taker's new connection, and one nobody comes back
// for is stored by the server's own timer.
TEST_F(QtNet, ADroppedAttemptIsContinuedOrStoredWhenItsGracePeriodEnds) {
  // The fixture's server is not used here; resetting it keeps only graceServer listening.
  server.reset();
  THalyardOptions o = Options();
  o.DropGraceSeconds = 1;
  // The grace list copies the fixture list's settings and callbacks, so records still reach stored
  // and connections read from tests.
  TConnectionList graceList(o);
  graceList.NetSettings = list.NetSettings;
  graceList.MakeTransferer = list.MakeTransferer;
  graceList.SaveStatItem = list.SaveStatItem;
  TQtNetServer graceServer(graceList);
  ASSERT_TRUE(graceServer.Listen(0, QHostAddress::LocalHost)) << graceServer.ErrorText();
  const std::string name = Utf8ToCp1251("Сидоров");
  // Every client logs in under the same name, which is what lets the server hand a held attempt to
  // a newer connection.
  auto begin = [&](SocketClient& c) {
    c.client.SetWorkDir(dir.path().string());
    EXPECT_TRUE(c.client.RequestTestList());
    EXPECT_TRUE(c.client.SendLogin(name, "7"));
    EXPECT_TRUE(c.client.ChooseTest(0));
  };
  {
    auto first = std::make_unique<SocketClient>(graceServer.Port());
    begin(*first);
    ASSERT_TRUE(first->client.RequestQuestion());
    ASSERT_TRUE(first->client.SendAnswer(1, "[x]", 100));
    ASSERT_TRUE(first->client.RequestQuestion());  // Q1, never answered
    first->socket.abort();
    // After the drop the attempt is held rather than stored, so stored stays empty here.
    ASSERT_TRUE(Spin([&] { return graceList.Held().size() == 1; }));
    SocketClient second(graceServer.Port());
    begin(second);
    // Logging in and choosing the test under the held name takes the attempt over, emptying
    // Held().
    EXPECT_TRUE(graceList.Held().empty());
    // One of the six questions was answered before the drop, so 6 − 1 = 5 remain.
    EXPECT_EQ(second.client.Settings.QuestsCount, 5);
    ASSERT_TRUE(second.client.RequestQuestion());
    // Q1 had been handed out but never answered, so it comes first again.
    EXPECT_EQ(second.client.Question.Text, "Q1") << "asked again";
    // Answers until a send fails or no question is left; the bound of 10 keeps a server that never
    // ends the attempt from looping forever.
    for (int answered = 0; second.client.SendAnswer(1, "[x]", 100) && answered < 10; ++answered)
      if (!second.client.RequestQuestion()) break;
    // Both connections together produce one record, uninterrupted.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Interrupt, Utf8ToCp1251("Нет"));
    EXPECT_EQ(stored[0].Mark, "100");
  }
  // The first two clients are gone by now; this one drops right after receiving a question.
  SocketClient third(graceServer.Port());
  begin(third);
  ASSERT_TRUE(third.client.RequestQuestion());
  third.socket.abort();
  ASSERT_TRUE(Spin([&] { return graceList.Held().size() == 1; }));
  EXPECT_EQ(stored.size(), 1u);
  // Bounded at 5 s against a one-second grace, so only the server's timer can make this pass.
  ASSERT_TRUE(Spin([&] { return stored.size() == 2; }, 5000)) << "the timer stores it";
  EXPECT_EQ(stored[1].Interrupt, Utf8ToCp1251("Обрыв соединения"));
  EXPECT_TRUE(graceList.Held().empty());
}

TEST_F(QtNet, ABadPacketGetsTheNoticeAndTheConnectionIsClosed) {
  // A plain socket without a transferer, so the bytes sent are not a packet at all.
  QTcpSocket raw;
  raw.connectToHost("127.0.0.1", server->Port());
  ASSERT_TRUE(Spin([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
  raw.write("GET / HTTP/1.0\r\n\r\n");
  QByteArray received;
  // Connected after the write; bytes that arrived before this point are picked up by the readAll
  // after the loop.
  QObject::connect(&raw, &QTcpSocket::readyRead, [&] { received += raw.readAll(); });
  ASSERT_TRUE(Spin([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));
  received += raw.readAll();
  const std::string notice = NetErrorNotice();
  // The reply is exactly one packet carrying the error notice and nothing more.
  ASSERT_EQ(std::size_t(received.size()), notice.size() + kPacketOverhead);
  // The kind is read at offset 6 and the payload from offset 9.
  EXPECT_EQ(static_cast<std::uint8_t>(received[6]), mkError);
  EXPECT_EQ(std::string(received.constData() + 9, notice.size()), notice);
  // The closed connection must also leave the server's list.
  ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
}

TEST_F(QtNet, DeactivatingResetsTheClientsAndRecordsTheirAttempts) {
  // a logs in and chooses the test; b only asks for the list, so only a has an attempt to record.
  SocketClient a(server->Port()), b(server->Port());
  ASSERT_TRUE(a.client.RequestTestList());
  ASSERT_TRUE(a.client.SendLogin("A", ""));
  ASSERT_TRUE(a.client.ChooseTest(0));
  ASSERT_TRUE(b.client.RequestTestList());
  ASSERT_TRUE(Spin([&] { return list.Connections().size() == 2; }));
  // Deactivate works at once: the list is empty and listening has stopped before any event is
  // processed.
  server->Deactivate();
  EXPECT_TRUE(list.Connections().empty());
  EXPECT_FALSE(server->Listening());
  ASSERT_TRUE(Spin([&] {
    return a.socket.state() == QAbstractSocket::UnconnectedState &&
           b.socket.state() == QAbstractSocket::UnconnectedState;
  }));
  // Only a's attempt produces a record.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
}

// A dual-stack listener can report IPv4 peers in the IPv4-mapped "::ffff:" form; the description
// must use the plain dotted address.
TEST_F(QtNet, TheDescriptionStartsWithThePlainIPv4Address) {
  SocketClient c(server->Port());
  ASSERT_TRUE(Spin([&] { return list.Connections().size() == 1; }));
  const TConnectionInfo& info = list.Connections().front();
  EXPECT_NE(info.Descr.find("127.0.0.1:"), std::string::npos);
  EXPECT_EQ(info.Descr.find("::ffff:"), std::string::npos);
}

// A peer that speaks packets but keeps to no dialogue: it sends whatever it
// is told, and acknowledges the long replies it reads.
struct RawPeer {
  enum Reading {
    Talks,     // reads and answers as a transferer does
    Swallows,  // reads and ignores what it reads (no acknowledgement)
    Deaf,      // never reads: what the server sends stays with the server
  };
  // A Deaf peer caps Qt's read buffer at 1024 bytes and never reads, so once the buffer fills the
  // socket stops draining and TCP backpressure reaches the server.
  explicit RawPeer(quint16 port, Reading reading = Talks, bool waitConnected = true) {
    peer.OnSendPacket = [this](TConnection, std::string_view p) {
      socket.write(p.data(), qint64(p.size()));
    };
    if (reading == Deaf)
      socket.setReadBufferSize(1024);
    else
      QObject::connect(&socket, &QTcpSocket::readyRead, [this, reading] {
        const QByteArray bytes = socket.readAll();
        if (reading == Talks)
          peer.ReceivePacket(std::string_view(bytes.constData(), std::size_t(bytes.size())));
      });
    socket.connectToHost("127.0.0.1", port);
    // False for a connection the server may close at once, where waiting for the connected state
    // could never succeed.
    if (waitConnected) {
      EXPECT_TRUE(Spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    }
  }
  ~RawPeer() { QObject::disconnect(&socket, nullptr, nullptr, nullptr); }
  // Sends a request and waits for its reply; empty when none came.
  std::string Request(TMessageKind kind, std::string payload = {}) {
    // Cleared so the first reply to arrive after this request is the one returned.
    peer.handled.clear();
    peer.QueueMessage(kind, std::move(payload));
    // Also stops when the socket leaves the connected state, so a request the server answers by
    // closing returns an empty string within 5 s.
    EXPECT_TRUE(Spin(
        [&] { return !peer.handled.empty() || socket.state() != QAbstractSocket::ConnectedState; },
        5000));
    return peer.handled.empty() ? std::string() : peer.handled[0].second;
  }
  // Writes bytes as given, outside any dialogue.
  void Raw(const std::string& bytes) { socket.write(bytes.data(), qint64(bytes.size())); }
  // True once the server has closed the connection, within 5 s.
  bool Gone() {
    return Spin([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
  }
  QTcpSocket socket;
  test::Probe<> peer;
};

// A complete framed request carrying its payload's length.
std::string Req(TMessageKind kind, std::string_view payload = {}) {
  return BuildPacket(std::uint32_t(payload.size()), cpSingle, kind, payload);
}

// The login payload: the name, then an empty second field.
std::string Login(std::string_view name) {
  return test::Z(name) + test::Z("");
}

// Misbehaving clients next to a client that follows the dialogue: whatever
// the one does, the other's attempt finishes, the server stays up, and the
// records stored are exactly those of real attempts.
TEST_F(QtNet, HostileClientsCostTheOthersNothing) {
  // Marker sent with an answer that comes before any question; the H2 check makes sure it never
  // reaches the log.
  const std::string early = "early";
  using Peers = std::vector<std::unique_ptr<RawPeer>>;
  struct Case {
    const char* name;
    TQtServerLimits limits;
    // Runs after the good client connected and before its attempt; what it
    // keeps alive (peers) lives until the attempt has finished.
    std::function<void(std::vector<std::unique_ptr<RawPeer>>&)> before;
    // Entries have the form "FIO|Interrupt" and are compared after sorting, so the order in which
    // records are stored does not matter.
    std::vector<std::string_view> records;  // name|interruption
    std::function<void(std::vector<std::unique_ptr<RawPeer>>&)> after;
  };
  const quint16 unused = 0;
  (void)unused;
  // Each case runs against a fresh server with its own limits.
  const std::vector<Case> cases = {
      {"flood without reading",
       {},
       [&](Peers& peers) {
         // 2,400,000 test-list requests in a single write, to a peer that never reads the replies.
         peers.push_back(std::make_unique<RawPeer>(server->Port(), RawPeer::Deaf));
         const std::string one = Req(mkTestList);
         std::string flood;
         // Reserved up front so the large string is not regrown on every append.
         flood.reserve(one.size() * 2'400'000);
         for (int i = 0; i < 2'400'000; ++i) flood += one;
         peers.back()->Raw(flood);
       },
       {"Good|Нет"_w},
       [&](Peers& peers) {
         // Unsent bytes on the peer's side show the server stopped reading the flood;
         // LargestUnsent bounds what the server queued for it at 64 KiB.
         EXPECT_GT(peers[0]->socket.bytesToWrite(), 0) << "the server stopped reading the flood";
         EXPECT_LE(server->LargestUnsent(), 64 * 1024);
       }},
      {"withheld acknowledgement",
       {},
       [&](Peers& peers) {
         // A whole session sent in one write by a peer that acknowledges nothing.
         peers.push_back(std::make_unique<RawPeer>(server->Port(), RawPeer::Swallows));
         RawPeer& h = *peers.back();
         std::string s =
             Req(mkLogin, Login("H")) + Req(mkChooseTest, test::Int(0)) + Req(mkQuestion);
         // The question's picture needs acknowledgements that do not come
         // until 100,000 requests have been sent.
         for (int i = 0; i < 100'000; ++i) s += Req(mkAnswer, test::AnswerBytes(0, "", 0, 0));
         for (int i = 0; i < 40; ++i) s += Req(mkAck);
         h.Raw(s);
         // The server closes it, and its attempt is stored as a broken-off one.
         EXPECT_TRUE(h.Gone());
       },
       {"Good|Нет"_w, "H|Обрыв соединения"_w},
       nullptr},
      {"out-of-order requests",
       {},
       [&](Peers& peers) {
         // Requests that come before a login: a question request gets a single zero byte, and
         // choosing a test gives settings with no questions.
         peers.push_back(std::make_unique<RawPeer>(server->Port()));
         RawPeer& h = *peers.back();
         EXPECT_EQ(h.Request(mkQuestion), std::string(1, '\0'));
         h.Request(mkAnswer, test::AnswerBytes(1, "x", 50, 3));
         TPayload settings(h.Request(mkChooseTest, test::Int(0)));
         EXPECT_EQ(DecodeTestSettings(settings).QuestsCount, 0);
         EXPECT_EQ(h.Request(mkQuestion), std::string(1, '\0'));
       },
       {"Good|Нет"_w},
       nullptr},
      {"second login",
       {},
       [&](Peers& peers) {
         // A second login in the middle of an attempt: H1's attempt is recorded with mark 10 and
         // its log, and H2's ends when the peers are cleared.
         peers.push_back(std::make_unique<RawPeer>(server->Port()));
         RawPeer& h = *peers.back();
         h.Request(mkLogin, Login("H1"));
         h.Request(mkChooseTest, test::Int(0));
         h.Request(mkQuestion);
         h.Request(mkAnswer, test::AnswerBytes(1, "x", 10, 4));
         h.Request(mkLogin, Login("H2"));
         h.Request(mkChooseTest, test::Int(0));
         h.Request(mkQuestion);
       },
       {"Good|Нет"_w, "H1|Да"_w, "H2|Обрыв соединения"_w},
       [&](Peers&) {
         for (const TStatItem& s : stored)
           if (s.FIO == "H1") {
             EXPECT_EQ(s.Mark, "10");
             EXPECT_NE(s.LogOfTest.find(FormatText(texts::kRecordQuestion, std::string("Q0"))),
                       std::string::npos);
           }
       }},
      {"answer before question",
       {},
       [&](Peers& peers) {
         // H1 answers three questions; H2 then sends an answer before its first question, which
         // must not count toward its mark or appear in its log.
         peers.push_back(std::make_unique<RawPeer>(server->Port()));
         RawPeer& h = *peers.back();
         h.Request(mkLogin, Login("H1"));
         h.Request(mkChooseTest, test::Int(0));
         for (int i = 0; i < 3; ++i) {
           h.Request(mkQuestion);
           h.Request(mkAnswer, test::AnswerBytes(i < 2 ? 1 : 3, "x", 5, 4));
         }
         EXPECT_EQ(h.Request(mkQuestion), std::string(1, '\0'));
         h.Request(mkLogin, Login("H2"));
         h.Request(mkChooseTest, test::Int(0));
         h.Request(mkAnswer, test::AnswerBytes(1, early, 99, 1));
         // A reply of one zero byte means no question is left.
         while (h.Request(mkQuestion) != std::string(1, '\0'))
           h.Request(mkAnswer, test::AnswerBytes(1, "y", 7, 9));
       },
       {"Good|Нет"_w, "H1|Да"_w, "H2|Нет"_w},
       [&](Peers&) {
         for (const TStatItem& s : stored)
           if (s.FIO == "H2") {
             EXPECT_EQ(s.Mark, "7");
             EXPECT_EQ(s.LogOfTest.find(early), std::string::npos);
             int asked = 0;
             // Counts occurrences by restarting each search one byte past the previous hit; six
             // priority lines mean all six questions were asked.
             for (std::size_t at = 0; (at = s.LogOfTest.find(FormatText(texts::kRecordPriority, 1),
                                                             at)) != std::string::npos;
                  ++at)
               ++asked;
             EXPECT_EQ(asked, 6) << "every question of the test is asked";
           }
       }},
      {"out-of-range choice",
       {},
       [&](Peers& peers) {
         // Index 5 names no test in a one-test list, so no questions are given.
         peers.push_back(std::make_unique<RawPeer>(server->Port()));
         RawPeer& h = *peers.back();
         h.Request(mkLogin, Login("H"));
         TPayload settings(h.Request(mkChooseTest, test::Int(5)));
         EXPECT_EQ(DecodeTestSettings(settings).QuestsCount, 0);
         EXPECT_EQ(h.Request(mkQuestion), std::string(1, '\0'));
       },
       {"Good|Нет"_w},
       nullptr},
      {"connection cap reached",
       TQtServerLimits{.MaxConnections = 2},
       [&](Peers& peers) {
         // With a cap of 2, the good client and this peer fill the server, so the next connection
         // is refused, counted once, and closed.
         peers.push_back(std::make_unique<RawPeer>(server->Port()));
         peers[0]->Request(mkTestList);
         peers.push_back(std::make_unique<RawPeer>(server->Port(), RawPeer::Talks, false));
         EXPECT_TRUE(peers[1]->Gone()) << "the third connection is closed";
         EXPECT_EQ(server->Refused(), 1);
         EXPECT_EQ(peers[0]->socket.state(), QAbstractSocket::ConnectedState);
       },
       {"Good|Нет"_w},
       nullptr},
      {"idle before login",
       TQtServerLimits{.IntroduceMillis = 300},
       [&](Peers& peers) {
         // A peer that never sends is closed after 300 ms, while the good client, which has
         // already asked for the test list, finishes its attempt.
         peers.push_back(std::make_unique<RawPeer>(server->Port()));
         EXPECT_TRUE(peers.back()->Gone()) << "a silent connection is closed";
       },
       {"Good|Нет"_w},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QElapsedTimer clock;
    clock.start();
    // Records and limits start fresh for every case.
    stored.clear();
    Restart(c.limits);
    SocketClient good(server->Port());
    good.client.SetWorkDir(dir.path().string());
    ASSERT_TRUE(good.client.RequestTestList());
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Runs between the good client's test-list request and its login, so the hostile traffic
    // overlaps the good attempt.
    c.before(peers);
    ASSERT_TRUE(good.client.SendLogin("Good", ""));
    ASSERT_TRUE(good.client.ChooseTest(0));
    int asked = 0;
    // RequestQuestion fails once no question is left, which ends the loop.
    while (good.client.RequestQuestion()) {
      ++asked;
      ASSERT_TRUE(good.client.SendAnswer(1, "[x]", 10));
    }
    EXPECT_EQ(asked, 6);
    if (c.after) c.after(peers);
    // Peers go before the good client drops, so their connections close and any attempt of theirs
    // is recorded before the wait below.
    peers.clear();
    good.socket.abort();
    ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }, 10000));
    std::vector<std::string> records;
    for (const TStatItem& s : stored) records.push_back(s.FIO + "|" + s.Interrupt);
    std::sort(records.begin(), records.end());
    std::vector<std::string> expected(c.records.begin(), c.records.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected);
    // Prints each case's duration.
    std::printf("%s: %lld ms\n", c.name, static_cast<long long>(clock.elapsed()));
  }
}

// Out of descriptors, accept fails; the server pauses (longer each time)
// instead of failing at full speed or giving up, and takes the client once
// descriptors are free again.
TEST_F(QtNet, AcceptingPausesWhileDescriptorsRunOutAndResumes) {
#if defined(ORV_SANITIZE_BUILD)
  // The sanitizers' runtime probes memory through a pipe of its own: with no
  // descriptor free it takes sound objects for bad ones and stops the test.
  GTEST_SKIP() << "not under the sanitizers: their runtime needs free descriptors";
#endif
  TQtServerLimits limits;
  // Pauses start at 20 ms and never exceed 80 ms.
  limits.AcceptPauseMillis = 20;
  limits.AcceptPauseLongestMillis = 80;
  Restart(limits);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The client's socket takes the lowest free descriptor, so every one below
  // the lowered limit is in use: the server's accept would need the next
  // one. (A plain socket: nothing of the client needs a descriptor later.)
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // This descriptor is the highest one in use, which the limit below relies on.
  ASSERT_GE(client, 0);
  rlimit low = saved;
  // For example, if client is 7 the limit of 8 allows descriptors 0 to 7, all of them taken, so
  // accept needs an eighth and fails with EMFILE.
  low.rlim_cur = static_cast<rlim_t>(client) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server->Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Non-blocking, so it returns 0 or fails with EINPROGRESS; the kernel still completes the
  // handshake into the listen backlog.
  const int connected =
      ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Saved at once, before any other call can overwrite errno.
  const int connectError = errno;
  // The condition never holds, so this simply runs the loop for 400 ms while the server keeps
  // retrying accept.
  Spin([] { return false; }, 400);
  // Read before the limit is restored, so a retry that succeeds afterwards cannot change the
  // count.
  const int failed = server->FailedAccepts();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(connected == 0 || connectError == EINPROGRESS) << std::strerror(connectError);
  EXPECT_GE(failed, 2) << "accepting was tried again";
  // Retrying without pauses would far exceed 40 tries in 400 ms.
  EXPECT_LE(failed, 40) << "with pauses between the tries";
  // With the limit back, the pending connection is accepted.
  EXPECT_TRUE(Spin([&] { return list.Connections().size() == 1; }, 5000));
  ::close(client);
}

// The engine's waits: scripted input (clicks, timer seconds), with the
// sockets' events handled between the steps.
class QtScriptLoop : public TEventLoop {
 public:
  // Steps run one per wait, in the order they were added.
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // Handles pending socket events first, runs a scripted step only when the condition still fails,
  // and throws if none is left, so a script that runs short fails rather than hangs.
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (done()) return;
      if (steps_.empty()) throw test::ScriptOutOfSteps();
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
    }
  }
  // Handles events without consuming a step.
  void ProcessPending() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  bool Empty() const { return steps_.empty(); }

 private:
  std::deque<std::function<void()>> steps_;
};

// Typed-answer questions "Q0".."Q2" whose right answers are "a0".."a2".
class QtAttempt : public QtNet {
 protected:
  // Cuts the bank to Q0..Q2 and makes each a typed-answer question whose single answer "a<i>" has
  // priority 1.
  QtAttempt() {
    test::MemoryTest& t = tests["t"];
    t.Questions.resize(3);
    for (int i = 0; i < 3; ++i) {
      t.Questions[i].QuestType = qtInput;
      t.Questions[i].Answers.resize(1);
      t.Questions[i].Answers[0].Text = "a" + std::to_string(i);
      t.Questions[i].Answers[0].Prior = 1;
    }
    // Pressing OK in the answers model tells the engine an answer was given.
    answers.SetOnOk([this] { engine.AnswerGiven(); });
  }
  void Choose() {
    client.client.SetWorkDir(dir.path().string());
    ASSERT_TRUE(client.client.RequestTestList());
    ASSERT_TRUE(client.client.SendLogin("Орлов"_w, "9В"_w));
    ASSERT_TRUE(client.client.ChooseTest(0));
  }
  // Queues one step that types the text and presses OK.
  void Type(const std::string& text) {
    script.Add([this, text] {
      answers.SetInputText(text);
      answers.PressOk();
    });
  }
  // Each step ticks both of the engine's timers once, standing in for one second.
  void Seconds(int n) {
    for (int i = 0; i < n; ++i)
      script.Add([this] {
        engine.tmrGlobalTimeTimer();
        engine.tmrLimitTimer();
      });
  }
  // Afterwards the script must be used up, so every scripted step was actually reached.
  void Run() {
    TNetworkQuestionSource source(client.client, std::string("Сеть"_w));
    engine.RunAttempt(source);
    EXPECT_TRUE(script.Empty());
  }

  // Built after the base fixture, so server is already listening; declared before engine, which
  // takes client.client.
  SocketClient client{server->Port()};
  QtScriptLoop script;
  TAnswersModel answers;
  test::FakeRightAnswer right;
  test::FakeResult result;
  test::FakePresentation presentation;
  test::FakeMessages messages;
  // Declared last so that the loop, models and fakes it points to already exist.
  TNetworkSessionEngine engine{TSessionHost{.Loop = &script,
                                            .Answers = &answers,
                                            .RightAnswer = &right,
                                            .Result = &result,
                                            .Presentation = &presentation,
                                            .Messages = &messages,
                                            .AnswersModel = &answers},
                               client.client};
};

// Q0 is skipped, Q1 and Q2 get right answers, and Escape at the returned Q0 ends the attempt as
// interrupted by the user.
TEST_F(QtAttempt, SkipAndReturnThenInterruptionOverLoopback) {
  // Matches the caption given to the question source in Run().
  list.NetSettings.Tests[0].Caption = "Сеть"_w;
  Choose();
  script.Add([this] { engine.btnSkipClick(); });  // Q0 comes back after the others
  Type("a1");
  Type("a2");
  script.Add([this] { engine.KeyEscape(); });  // interrupted at Q0, asked again
  Run();
  ASSERT_TRUE(Spin([&] { return stored.size() == 1; }));
  EXPECT_EQ(stored[0].Interrupt, "Да"_w);
  EXPECT_EQ(stored[0].FIO, "Орлов"_w);
  EXPECT_TRUE(result.interrupted);
  const std::string& log = stored[0].LogOfTest;
  EXPECT_NE(log.find("Вопрос пропущен пользователем"_w), std::string::npos);
  EXPECT_NE(log.find("Тест прерван пользователем"_w), std::string::npos);
  // Q0 was handed out first and again after Q1 and Q2.
  const std::string asked = FormatText(texts::kRecordQuestion, std::string("Q0"));
  const auto first = log.find(asked);
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first hit finds the second hand-out of Q0.
  EXPECT_NE(log.find(asked, first + 1), std::string::npos);
  EXPECT_EQ(list.SessionStats().size(), 1u);
}

TEST_F(QtAttempt, TimeOutThenADroppedConnectionOverLoopback) {
  // Two ticks from Seconds(2) use up Q0's two-second limit.
  tests["t"].Questions[0].TimeLimit = 2;
  Choose();
  Seconds(2);  // Q0 runs out of time: counted as answered
  script.Add([this] {
    // The network goes while Q1 is shown; the program ends the question.
    client.socket.abort();
    // After the abort the engine is told the question ended by disconnection.
    engine.FinishQuestion(arDisconnected);
  });
  Run();
  ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
  EXPECT_TRUE(list.SessionStats().empty());
  EXPECT_TRUE(client.client.Lost());
  // Only Q0, which timed out, counts as answered; Q1 was cut off.
  EXPECT_EQ(engine.AnsweredCount(), 1);
}

}  // namespace
}  // namespace orv
