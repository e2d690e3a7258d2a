// The server and clients over loopback sockets, in one process on one thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include "MemoryTest.h"
#include "NetTestSupport.h"
#include "model/Cp1251.h"
#include "net/ClientTransferer.h"
#include "net/HalyardServer.h"
#include "net/HalyardTexts.h"
#include "net/Packet.h"
#include "net/qt/QtEventLoop.h"
#include "net/qt/QtLoadRunner.h"
#include "net/qt/QtNetServer.h"
#include "support/Bytes.h"

namespace orv {
namespace {

using namespace orv::literals;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "net_QtNetTest";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until the condition holds; a run that never gets there
// fails after a generous bound instead of hanging the suite.
bool Spin(const std::function<bool()>& done) {
  QDeadlineTimer bound(60000);
  while (!done()) {
    if (bound.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  return true;
}

class QtNet : public ::testing::Test {
 protected:
  QtNet() : list(Options()) {
    App();
    test::MemoryTest t;
    t.Caption = "Сеть"_w;
    for (int i = 0; i < 6; ++i) {
      t.Questions.push_back(test::SimpleQuestion(i));
      if (i % 3 == 0) {
        const std::string name = "PICTURE" + std::to_string(i) + ".JPG";
        t.Questions.back().AttachFile = name;
        t.Files[name] = test::Pattern(20000, unsigned(i));
      }
    }
    tests["t"] = t;
    list.NetSettings.Tests.push_back({std::string("Сеть"_w), "", "t", ""});
    list.MakeTransferer = [this](TConnection c) {
      return std::make_unique<TServerTransferer>(c, std::make_unique<test::MemorySource>(tests));
    };
    list.SaveStatItem = [this](const TStatItem& item) { stored.push_back(item); };
    server = std::make_unique<TQtNetServer>(list);
    EXPECT_TRUE(server->Listen(0, QHostAddress::LocalHost)) << server->ErrorText();
  }
  ~QtNet() override { server.reset(); }

  THalyardOptions Options() {
    THalyardOptions o;
    o.TmpDir = dir.path().string() + "/";
    o.DefaultSettings.QuestsCount = 6;
    o.DefaultSettings.QuestsByOrder = true;
    return o;
  }

  test::TempDir dir;
  std::map<std::string, test::MemoryTest> tests;
  TConnectionList list;
  std::unique_ptr<TQtNetServer> server;
  std::vector<TStatItem> stored;
};

TEST_F(QtNet, ASmallLoadRunFinishesWithEveryAttemptStored) {
  TQtLoadRunner runner("127.0.0.1", server->Port(), 40, 2);
  const TLoadResult r = runner.Run();
  EXPECT_EQ(r.Finished, 40);
  EXPECT_EQ(r.Failed, 0) << (r.Failures.empty() ? "" : r.Failures[0]);
  EXPECT_EQ(r.Attempts, 80);
  EXPECT_EQ(r.Questions, 80 * 6);
  EXPECT_EQ(r.AttachmentBytes, 80u * 2 * 20000);
  ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
  ASSERT_EQ(stored.size(), 80u);
  for (const TStatItem& s : stored) EXPECT_EQ(s.Interrupt, "Нет"_w);
  EXPECT_EQ(list.SessionStats().size(), 80u);
  EXPECT_EQ(list.Counter(), 40);
}

// A client transferer on a socket, waiting through the Qt event loop.
struct SocketClient {
  explicit SocketClient(quint16 port) : client(&socket, loop) {
    client.OnSendPacket = [this](TConnection, std::string_view p) {
      socket.write(p.data(), qint64(p.size()));
    };
    client.OnCloseConnection = [this](TConnection) { socket.disconnectFromHost(); };
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
      const QByteArray bytes = socket.readAll();
      client.ReceivePacket(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { client.ConnectionLost(); });
    socket.connectToHost("127.0.0.1", port);
    EXPECT_TRUE(Spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  }
  // The socket outlives the transferer: its last signals must not reach it.
  ~SocketClient() { QObject::disconnect(&socket, nullptr, nullptr, nullptr); }
  QTcpSocket socket;
  TQtEventLoop loop;
  TClientTransferer client;
};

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
  c.socket.abort();
  ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].FIO, "Сидоров"_w);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
  EXPECT_EQ(stored[0].Mark, "10");
  EXPECT_TRUE(list.SessionStats().empty());
}

TEST_F(QtNet, ABadPacketGetsTheNoticeAndTheConnectionIsClosed) {
  QTcpSocket raw;
  raw.connectToHost("127.0.0.1", server->Port());
  ASSERT_TRUE(Spin([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
  raw.write("GET / HTTP/1.0\r\n\r\n");
  QByteArray received;
  QObject::connect(&raw, &QTcpSocket::readyRead, [&] { received += raw.readAll(); });
  ASSERT_TRUE(Spin([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));
  received += raw.readAll();
  const std::string notice = NetErrorNotice();
  ASSERT_EQ(std::size_t(received.size()), notice.size() + kPacketOverhead);
  EXPECT_EQ(static_cast<std::uint8_t>(received[6]), mkError);
  EXPECT_EQ(std::string(received.constData() + 9, notice.size()), notice);
  ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
}

TEST_F(QtNet, DeactivatingResetsTheClientsAndRecordsTheirAttempts) {
  SocketClient a(server->Port()), b(server->Port());
  ASSERT_TRUE(a.client.RequestTestList());
  ASSERT_TRUE(a.client.SendLogin("A", ""));
  ASSERT_TRUE(a.client.ChooseTest(0));
  ASSERT_TRUE(b.client.RequestTestList());
  ASSERT_TRUE(Spin([&] { return list.Connections().size() == 2; }));
  server->Deactivate();
  EXPECT_TRUE(list.Connections().empty());
  EXPECT_FALSE(server->Listening());
  ASSERT_TRUE(Spin([&] {
    return a.socket.state() == QAbstractSocket::UnconnectedState &&
           b.socket.state() == QAbstractSocket::UnconnectedState;
  }));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
}

TEST_F(QtNet, TheDescriptionStartsWithThePlainIPv4Address) {
  SocketClient c(server->Port());
  ASSERT_TRUE(Spin([&] { return list.Connections().size() == 1; }));
  const TConnectionInfo& info = list.Connections().front();
  EXPECT_NE(info.Descr.find("127.0.0.1:"), std::string::npos);
  EXPECT_EQ(info.Descr.find("::ffff:"), std::string::npos);
}

}  // namespace
}  // namespace orv
