// Halyard through its real windows: the main window serves protocol clients
// over loopback (each a client transferer scripted request by request) and
// the test checks the tree, the client windows' logs and the stored records.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "halyard/ChooseTestsFormUnit.h"
#include "halyard/ClientFormUnit.h"
#include "halyard/CurrentStatFormUnit.h"
#include "halyard/HalyardFormTexts.h"
#include "halyard/HalyardIni.h"
#include "halyard/MainFormUnit.h"
#include "halyard/SmallDialogs.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "net/ClientTransferer.h"
#include "net/HalyardTexts.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtEventLoop.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/SessionTypes.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatSpool.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
namespace ht = halyard_texts;
using namespace orv::literals;
using test::TModalScript;

// Every picture of this file is written under ORV_SCREENSHOTS_DIR.
const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

// The server and the clients share this thread's event loop, so the tests wait by processing
// events in slices of at most 50 ms. Spin returns true once done holds, or false after boundMillis
// (20 s by default) have passed without it.
bool Spin(const std::function<bool()>& done, int boundMillis = 20000) {
  QDeadlineTimer bound(boundMillis);
  while (!done()) {
    if (bound.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

int FreePort() {
  // Port 0 lets the system pick a free loopback port; the probe closes when it goes out of scope,
  // which leaves the port free for the window to listen on.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Clicks the button of a message box that stands for `which`.
void Click(QWidget* window, QMessageBox::StandardButton which) {
  // The casts and both assertions make the test fail, not crash, when the window is not a message
  // box or has no such button.
  auto* box = qobject_cast<QMessageBox*>(window);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->button(which), nullptr);
  box->button(which)->click();
}

// ORVNET_HOME points at a fresh folder for one test.
class SuiteHome {
 public:
  SuiteHome() {
    ::setenv("ORVNET_HOME", dir_.path().c_str(), 1);
    SetSuiteFolderOverride("");
  }
  // Unset in the body, which runs before dir_ is destroyed, so later code never sees a path to a
  // deleted folder.
  ~SuiteHome() { ::unsetenv("ORVNET_HOME"); }
  const fs::path& path() const { return dir_.path(); }

 private:
  test::TempDir dir_;
};

// A test-taker: a client transferer on a socket, its waits on the Qt loop.
struct Client {
  // Packets the transferer sends are written to the socket, bytes read from the socket are fed to
  // ReceivePacket, and a disconnect becomes ConnectionLost. The constructor waits until the socket
  // is connected before giving the transferer its work folder.
  explicit Client(int port) : client(&socket, loop) {
    client.OnSendPacket = [this](TConnection, std::string_view p) {
      socket.write(p.data(), qint64(p.size()));
    };
    client.OnCloseConnection = [this](TConnection) { socket.disconnectFromHost(); };
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
      const QByteArray bytes = socket.readAll();
      client.ReceivePacket(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { client.ConnectionLost(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    EXPECT_TRUE(Spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    client.SetWorkDir(work.path().string());
  }
  // Members are destroyed in reverse order, so client goes before socket; cutting the signals
  // first keeps a disconnected signal during the socket's destruction from reaching a client that
  // no longer exists.
  ~Client() { QObject::disconnect(&socket, nullptr, nullptr, nullptr); }
  void Start(std::string_view name, std::string_view field) {
    // The order is the protocol's: test list, login, then a choice of test 0, the first offered.
    ASSERT_TRUE(client.RequestTestList());
    ASSERT_TRUE(client.SendLogin(name, field));
    ASSERT_TRUE(client.ChooseTest(0));
  }
  // Asks for the next question and reports an outcome for it.
  void Next(std::uint8_t outcome, std::string_view text, int mark) {
    ASSERT_TRUE(client.RequestQuestion());
    // outcome is one of the ar values; mark is the score the client reports with this answer.
    ASSERT_TRUE(client.SendAnswer(outcome, text, mark));
  }
  // Declaration order matters: work, socket and loop are built before client, which is constructed
  // with the socket and the loop.
  test::TempDir work;
  QTcpSocket socket;
  TQtEventLoop loop;
  TClientTransferer client;
};

QString Log(TfClient* w) {
  // A missing window gives an empty text, so the checks on it fail rather than dereference null.
  return w ? w->CurrentLog()->toPlainText() : QString();
}

// The colour of the first line of the log holding `text`.
QColor ColourOf(QTextEdit* log, const QString& text) {
  // The colour is taken from the first fragment of the first block whose text contains the given
  // text.
  for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
    if (b.text().contains(text)) return b.begin().fragment().charFormat().foreground().color();
  ADD_FAILURE() << "no line " << text.toStdString();
  // With no matching line the failure is recorded and an invalid colour is returned.
  return {};
}

std::vector<TStatItem> Stored(const TfMain& w) {
  // The file is opened anew at each call, so each check sees every record written so far.
  TStatistic store(w.Store().FileName());
  return store.ReadAllRecords();
}

// A suite folder with two tests of three typed-answer questions each, and
// Halyard's main window on it, listening on a free port once activated.
class Halyard : public ::testing::Test {
 protected:
  Halyard() {
    // The tests get the answers a0, a1 and a2, which the clients send back later as answers.
    const fs::path tests = home.path() / "Tests";
    fs::create_directories(tests);
    MakeTest(tests / "geo.ts2", "География"_w, "Столицы/nи реки");
    MakeTest(tests / "alg.ts2", "Алгебра"_w, "");
    // The ini carrying the free port is written before the setup is loaded and before any window
    // is built.
    port = FreePort();
    THalyardIni ini;
    ini.Port = port;
    WriteHalyardIni((home.path() / "Halyard.ini").string(), ini);
    setup = LoadHalyardSetup();
    // Each attempt: three questions in file order, missed count 1, and 100 as the bonus, which the
    // stored records show.
    setup.Options.UseGlobalSettings = true;
    setup.Options.TestSettings.QuestsCount = 3;
    setup.Options.TestSettings.QuestsByOrder = true;
    setup.Options.TestSettings.MissedCount = 1;
    setup.Options.BonusSystem = 100;
  }
  // Each question asks for a typed answer, has priority 1 and one answer, "a" followed by its
  // index.
  void MakeTest(const fs::path& file, std::string_view caption, std::string_view info) {
    TZipTest zt;
    zt.SetTempBase((home.path() / "tmp").string());
    ASSERT_TRUE(zt.CreateNew(file.string(), ""));
    zt.SetCaption(caption);
    zt.SetTestInfo(info);
    for (int i = 0; i < 3; ++i) {
      TTestQuestion q;
      q.Text = "Q" + std::to_string(i);
      q.QuestType = qtInput;
      q.Priority = 1;
      TTestAnswer a;
      a.Text = "a" + std::to_string(i);
      a.Prior = 1;
      q.Answers.push_back(a);
      zt.AddQuestion(q);
    }
  }
  void Open() {
    window = std::make_unique<TfMain>(setup, keeper);
    window->show();
    // Activation makes the window listen; tests that must check what happens before or during
    // activation build the window themselves.
    ASSERT_TRUE(window->Activate());
  }
  TfClient* WindowOf(int number) { return window->ClientWindow(number); }
  QTreeWidgetItem* Node(int number) { return window->NodeOf(number); }
  // -1 for a missing node, so a check on it fails instead of crashing.
  int Image(QTreeWidgetItem* node) { return node ? node->data(0, kImageRole).toInt() : -1; }

  SuiteHome home;
  int port = 0;
  THalyardSetup setup;
  // Declared after home, so SuiteFile resolves inside the fresh ORVNET_HOME folder.
  TPassesKeeper keeper{SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly};
  std::unique_ptr<TfMain> window;
};

TEST_F(Halyard, AClassroomIsShownInTheTreeTheLogsAndTheStore) {
  setup.Options.DropGraceSeconds = 0;  // a dropped attempt is recorded at once
  Open();
  // Once active, the root shows the server text with the port and the server-on image, and only
  // closing the socket is offered.
  EXPECT_EQ(window->Root()->text(0), ToQt(FormatText(texts::kServerOn, port)));
  EXPECT_EQ(Image(window->Root()), hiServerOn);
  EXPECT_FALSE(window->Action("actOpenSocket")->isEnabled());
  EXPECT_TRUE(window->Action("actCloseSocket")->isEnabled());
  // Descending by title: "География" before "Алгебра".
  ASSERT_EQ(window->Connections().NetSettings.Tests.size(), 2u);

  // Clients are numbered in the order they connect: a is 1, b is 2, c is 3.
  Client a(port), b(port), c(port);
  ASSERT_TRUE(Spin([&] { return window->Root()->childCount() == 3; }));
  // c says nothing: image 2 and its description, the grey notice.
  EXPECT_EQ(Image(Node(3)), ciConnected);
  EXPECT_TRUE(Node(3)->text(0).contains(QStringLiteral(":%1").arg(c.socket.localPort())));
  EXPECT_TRUE(Log(WindowOf(3)).contains(QStringLiteral("не проинициализировался")));
  EXPECT_EQ(ColourOf(WindowOf(3)->CurrentLog(), QStringLiteral("Подключился клиент")),
            LogColour(TLogColour::Grey));

  // a: answered, skipped, answered, then the skipped one again.
  a.Start("Иванов"_w, "10А"_w);
  EXPECT_EQ(Image(Node(1)), ciLoggedIn);
  EXPECT_EQ(Node(1)->text(0), ToQt("Иванов"_w));
  // Marks 10, a skip, then 20; the preliminary mark checked below, [20], is the last mark
  // reported.
  a.Next(arAnswered, "a0", 10);
  a.Next(arSkipped, "", 10);
  a.Next(arAnswered, "a2", 20);
  // b: a name that looks like markup stays those characters everywhere.
  b.Start("<b>Петров</b>"_w, "");
  // The answer that looks like markup is logged red, as its plain characters.
  b.Next(arAnswered, "<i>x</i>", 0);
  EXPECT_EQ(Node(2)->text(0), ToQt("<b>Петров</b>"_w));
  const QString bLog = Log(WindowOf(2));
  EXPECT_TRUE(bLog.contains(ToQt("<b>Петров</b> () вошел в систему тестирования"_w)))
      << bLog.toStdString();
  EXPECT_TRUE(bLog.contains(QStringLiteral("<i>x</i>")));
  EXPECT_EQ(ColourOf(WindowOf(2)->CurrentLog(), QStringLiteral("<i>x</i>")),
            LogColour(TLogColour::Red));

  // The main window with three clients in the middle of it.
  window->TileVertical();
  QApplication::processEvents();
  // Smaller after the tiling, the logs still show their newest lines.
  for (const int n : {1, 2}) {
    const QScrollBar* bar = WindowOf(n)->CurrentLog()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << n;
    EXPECT_EQ(bar->value(), bar->maximum()) << n;
  }
  EXPECT_TRUE(test::SaveShot(window.get(), kShots, QStringLiteral("halyard-main")));
  // Nothing in the main window may be clipped, and apart from the captions removed below it may
  // hold no English text.
  EXPECT_EQ(test::ClippedTexts(window.get()), QStringList());
  // The client windows' top panels show the host names the network gives
  // ("localhost"): data, not the program's texts.
  QStringList english = test::EnglishTexts(window.get());
  english.removeIf([](const QString& t) { return t.startsWith(QStringLiteral("pnlCaption: ")); });
  EXPECT_EQ(english, QStringList());
  EXPECT_TRUE(test::SaveShot(WindowOf(1), kShots, QStringLiteral("halyard-client")));

  const QString aLog = Log(WindowOf(1));
  EXPECT_TRUE(aLog.contains(ToQt("Выбрал тест \"География\""_w)));
  EXPECT_TRUE(aLog.contains(ToQt("Задан вопрос (1 из 3), приоритет - 1:"_w)));
  EXPECT_TRUE(aLog.contains(ToQt("Задан вопрос (3 из 3), приоритет - 1:"_w)));
  EXPECT_TRUE(aLog.contains(ToQt("Пользователь пропустил вопрос"_w)));
  EXPECT_TRUE(aLog.contains(ToQt("Предварительная оценка - [20]"_w)));
  EXPECT_EQ(ColourOf(WindowOf(1)->CurrentLog(), ToQt("Задан вопрос (2 из 3)"_w)),
            LogColour(TLogColour::Blue));
  EXPECT_EQ(ColourOf(WindowOf(1)->CurrentLog(), ToQt("вошел в систему"_w)),
            LogColour(TLogColour::Green));
  // The client window's title is the name followed by the description of the first connection.
  EXPECT_EQ(WindowOf(1)->windowTitle(),
            ToQt(std::string("Иванов "_w) + window->Connections().Connections().front().Descr));

  a.client.Seconds = 75;         // the duration the last report carries
  a.Next(arAnswered, "a1", 30);  // the skipped question, handed out as 4 of 3
  // All three questions and the skipped one are answered, so the next request is refused and the
  // attempt ends.
  ASSERT_FALSE(a.client.RequestQuestion());
  EXPECT_EQ(Image(Node(1)), ciWaiting);
  EXPECT_TRUE(Node(1)->text(0).contains(QStringLiteral("127.0.0.1")));
  // After the attempt the current log holds only the waiting text; the earlier lines move to the
  // past log.
  EXPECT_EQ(Log(WindowOf(1)), ToQt(texts::kClientWaiting));
  const QString past = WindowOf(1)->PastLog()->toPlainText();
  EXPECT_TRUE(past.contains(ToQt("Задан вопрос (4 из 3), приоритет - 1:"_w))) << past.toStdString();
  EXPECT_EQ(ColourOf(WindowOf(1)->PastLog(), ToQt("Иванов"_w)), LogColour(TLogColour::Red));

  // b interrupts; the next request ends its attempt.
  ASSERT_TRUE(b.client.RequestQuestion());
  ASSERT_TRUE(b.client.SendAnswer(arInterrupted, "", 0));
  // After arInterrupted the next request is refused, which stores b's attempt as interrupted with
  // mark 0.
  ASSERT_FALSE(b.client.RequestQuestion());

  // d drops in the middle of its attempt: its node and window go, its
  // record stays.
  {
    // DropGraceSeconds is 0 here, so d's record is written as soon as abort breaks the link,
    // before its node disappears.
    Client d(port);
    d.Start("Сидоров"_w, "11Б"_w);
    d.Next(arAnswered, "a0", 5);
    ASSERT_TRUE(Spin([&] { return Node(4) != nullptr; }));
    d.socket.abort();
  }
  ASSERT_TRUE(Spin([&] { return Node(4) == nullptr; }));
  EXPECT_EQ(WindowOf(4), nullptr);
  // Only a, b and c remain; d's node and window were removed.
  EXPECT_EQ(window->Root()->childCount(), 3);
  {
    Client e(port);
    ASSERT_TRUE(Spin([&] { return Node(5) != nullptr; }));  // never reuses a number
  }

  // Three records in the order the attempts ended: a, b, then d. c and e never logged in, so
  // neither has one.
  const std::vector<TStatItem> stored = Stored(*window);
  ASSERT_EQ(stored.size(), 3u);
  const TStatItem& ra = stored[0];
  EXPECT_EQ(ra.FIO, "Иванов"_w);
  EXPECT_EQ(ra.OtherInf, "10А"_w);
  EXPECT_EQ(ra.TestName, "География"_w);
  // The time comes from Seconds, 75, and the mark from a's last report, 30, not from adding up its
  // answers.
  EXPECT_EQ(ra.TimeOfTest, StatDurationText(75));
  EXPECT_EQ(ra.BonusSys, "100");
  EXPECT_EQ(ra.Mark, "30");
  EXPECT_EQ(ra.Interrupt, "Нет"_w);
  EXPECT_NE(ra.HostName.find(":" + std::to_string(a.socket.localPort())), std::string::npos);
  EXPECT_FALSE(ra.DateOfTest.empty());
  EXPECT_NE(ra.LogOfTest.find("Начало тестирования"_w), std::string::npos);
  EXPECT_NE(ra.LogOfTest.find("Вопрос пропущен пользователем"_w), std::string::npos);
  EXPECT_NE(ra.LogOfTest.find("Ответ пользователя:\r\n----\r\na1\r\n---"_w), std::string::npos);
  EXPECT_EQ(stored[1].FIO, "<b>Петров</b>"_w);
  EXPECT_EQ(stored[1].Interrupt, "Да"_w);
  EXPECT_EQ(stored[1].Mark, "0");
  EXPECT_EQ(stored[2].FIO, "Сидоров"_w);
  EXPECT_EQ(stored[2].OtherInf, "11Б"_w);
  EXPECT_EQ(stored[2].Interrupt, "Обрыв соединения"_w);
  EXPECT_EQ(stored[2].Mark, "5");

  // The session statistics list the finished attempts, not the broken one.
  TModalScript script;
  QStringList rows;
  script.On("fCurStat", [&](QWidget* w) {
    auto* stat = static_cast<TfCurStat*>(w);
    for (int i = 0; i < stat->List()->topLevelItemCount(); ++i)
      rows << stat->List()->topLevelItem(i)->text(0);
    EXPECT_EQ(stat->LogBox()->toPlainText(), ToQt(ht::kSelectRowHint));
    // Selecting row 1 replaces the hint in the log box with that attempt's log.
    stat->List()->setCurrentItem(stat->List()->topLevelItem(1));
    EXPECT_TRUE(stat->LogBox()->toPlainText().contains(ToQt("Начало тестирования"_w)));
    EXPECT_TRUE(test::SaveShot(stat, kShots, QStringLiteral("halyard-session-stat")));
    EXPECT_EQ(test::ClippedTexts(stat), QStringList());
    EXPECT_EQ(test::EnglishTexts(stat), QStringList());
    test::Press(stat, "btnExit");
  });
  window->ShowSessionStat();
  EXPECT_TRUE(script.Finished());
  // Descending by name before any click: Cyrillic letters come after "<".
  EXPECT_EQ(rows, QStringList({ToQt("Иванов"_w), ToQt("<b>Петров</b>"_w)}));
}

TEST_F(Halyard, DeactivatingAsksThenResetsEveryClient) {
  Open();
  Client a(port), b(port);
  // a answers once with mark 7; b only asks for the list, so it never logs in and leaves no
  // record.
  a.Start("Орлов"_w, "9В"_w);
  a.Next(arAnswered, "a0", 7);
  ASSERT_TRUE(b.client.RequestTestList());
  ASSERT_TRUE(Spin([&] { return window->Root()->childCount() == 2; }));

  // Cancel leaves everything as it was.
  TModalScript cancel;
  cancel.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).contains(ToQt(ht::kDeactivateAsk)));
    Click(box, QMessageBox::Cancel);
  });
  // Cancel makes Deactivate return false with the window still active and both connections kept.
  EXPECT_FALSE(window->Deactivate());
  EXPECT_TRUE(window->Active());
  EXPECT_EQ(window->Connections().Connections().size(), 2u);

  TModalScript ok;
  ok.On("QMessageBox", [](QWidget* box) { Click(box, QMessageBox::Ok); });
  EXPECT_TRUE(window->Deactivate());
  EXPECT_TRUE(ok.Finished());
  EXPECT_FALSE(window->Active());
  EXPECT_TRUE(window->Connections().Connections().empty());
  EXPECT_EQ(window->Root()->childCount(), 0);
  EXPECT_EQ(window->Root()->text(0), ToQt(texts::kServerOff));
  EXPECT_EQ(Image(window->Root()), hiServerOff);
  EXPECT_TRUE(window->Action("actOpenSocket")->isEnabled());
  // The client windows and the sockets close through the event loop, so the test waits for both.
  ASSERT_TRUE(Spin([&] { return window->Area()->subWindowList().isEmpty(); }));
  ASSERT_TRUE(Spin([&] {
    return a.socket.state() == QAbstractSocket::UnconnectedState &&
           b.socket.state() == QAbstractSocket::UnconnectedState;
  }));
  const std::vector<TStatItem> stored = Stored(*window);
  // Only a's attempt had begun, so deactivation stores just that one, as a broken connection with
  // mark 7.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].FIO, "Орлов"_w);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
  EXPECT_EQ(stored[0].Mark, "7");

  // Active again on the same port, and a new client is number 3.
  ASSERT_TRUE(window->Activate());
  Client c(port);
  // Numbers go on after deactivation: clients 1 and 2 existed, so the new one is 3.
  ASSERT_TRUE(Spin([&] { return window->NodeOf(3) != nullptr; }));
}

TEST_F(Halyard, APortInUseIsToldAndTheServerStaysOff) {
  QTcpServer squatter;
  // The squatter holds the port on every address, so the window's attempt to listen there fails.
  ASSERT_TRUE(squatter.listen(QHostAddress::Any, quint16(port)));
  window = std::make_unique<TfMain>(setup, keeper);
  window->show();
  TModalScript script;
  QString text;
  script.On("QMessageBox", [&](QWidget* box) {
    text = test::MessageText(box);
    Click(box, QMessageBox::Ok);
  });
  EXPECT_FALSE(window->Activate());
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(text.contains(QString::number(port))) << text.toStdString();
  EXPECT_TRUE(text.contains(ToQt(ht::kPortInUse))) << text.toStdString();
  EXPECT_FALSE(window->Active());
  EXPECT_EQ(window->Root()->text(0), ToQt(texts::kServerOff));
  EXPECT_TRUE(window->Action("actOpenSocket")->isEnabled());
  // With the port free, Activate succeeds on the same window.
  squatter.close();
  EXPECT_TRUE(window->Activate());
}

TEST_F(Halyard, ClosingTheWindowFromTheTreeMenuDisconnectsTheClient) {
  Open();
  Client a(port);
  ASSERT_TRUE(a.client.RequestTestList());
  ASSERT_TRUE(Spin([&] { return Node(1) != nullptr; }));
  // Closing the client window only hides it; a click on its node shows it.
  WindowOf(1)->close();
  EXPECT_FALSE(WindowOf(1)->isVisible());
  window->ShowClient(1);
  EXPECT_TRUE(WindowOf(1)->isVisible());

  TModalScript script;
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).contains(QStringLiteral("Разорвать соединение с")));
    Click(box, QMessageBox::Ok);
  });
  window->DisconnectClient(1);
  ASSERT_TRUE(Spin([&] { return Node(1) == nullptr; }));
  ASSERT_TRUE(Spin([&] { return a.socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(Halyard, ADroppedAttemptIsHeldShownAndContinuedByTheSameTaker) {
  setup.Options.DropGraceSeconds = 300;
  Open();
  EXPECT_TRUE(window->HeldNode()->isHidden());
  const std::string name = Utf8ToCp1251("Иванов");
  const std::string field = Utf8ToCp1251("10А");
  auto first = std::make_unique<Client>(port);
  first->Start(name, field);
  first->Next(arAnswered, "a0", 100);
  first->Next(arSkipped, "", 100);
  first.reset();  // the link breaks
  ASSERT_TRUE(Spin([&] { return Node(1) == nullptr; }));
  QTreeWidgetItem* held = window->HeldNode();
  ASSERT_FALSE(held->isHidden());
  EXPECT_EQ(held->text(0), QStringLiteral("Сохраненные попытки (1)"));
  ASSERT_EQ(held->childCount(), 1);
  EXPECT_TRUE(held->child(0)->text(0).startsWith(QStringLiteral("Иванов (10А) - 127.0.0.1")))
      << held->child(0)->text(0).toStdString();
  EXPECT_TRUE(Stored(*window).empty());
  EXPECT_TRUE(test::SaveShot(window.get(), kShots, QStringLiteral("halyard-held")));

  Client second(port);
  second.Start(name, field);
  EXPECT_EQ(second.client.Settings.QuestsCount, 2) << "the skipped question and the third";
  ASSERT_TRUE(Spin([&] { return held->isHidden(); }));
  const QString log = Log(WindowOf(2));
  EXPECT_TRUE(log.contains(QStringLiteral("Соединение потеряно, попытка сохраняется 5 мин")))
      << log.toStdString();
  EXPECT_TRUE(
      log.contains(QStringLiteral("Соединение восстановлено: тест \"География\" "
                                  "продолжается после перерыва")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Задан вопрос (1 из 3)"))) << "the earlier lines";
  EXPECT_EQ(ColourOf(WindowOf(2)->CurrentLog(), QStringLiteral("Соединение восстановлено")),
            LogColour(TLogColour::Green));
  second.Next(arAnswered, "a2", 100);
  EXPECT_TRUE(Log(WindowOf(2)).contains(QStringLiteral("Задан вопрос (3 из 3)")));
  EXPECT_TRUE(test::SaveShot(WindowOf(2), kShots, QStringLiteral("halyard-resumed")));
  EXPECT_EQ(test::ClippedTexts(window.get()), QStringList());
  second.Next(arAnswered, "a1", 100);
  ASSERT_FALSE(second.client.RequestQuestion());
  const std::vector<TStatItem> records = Stored(*window);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FIO, name);
  EXPECT_EQ(records[0].Mark, "100");
  EXPECT_EQ(records[0].Interrupt, Utf8ToCp1251("Нет"));
  EXPECT_NE(records[0].LogOfTest.find(Utf8ToCp1251("Продолжение после перерыва")),
            std::string::npos);
}

// A held attempt's node counts its grace period down; its menu stores it
// at once or drops it after a question.
TEST_F(Halyard, AHeldAttemptShowsItsTimeLeftAndIsStoredOrDroppedByHand) {
  setup.Options.DropGraceSeconds = 300;
  Open();
  const std::string name = Utf8ToCp1251("Иванов");
  for (const bool store : {true, false}) {
    SCOPED_TRACE(store ? "stored" : "dropped");
    auto first = std::make_unique<Client>(port);
    first->Start(name, Utf8ToCp1251("10А"));
    first->Next(arAnswered, "a0", 100);
    first.reset();
    QTreeWidgetItem* held = window->HeldNode();
    ASSERT_TRUE(Spin([&] { return held->childCount() == 1; }));
    const QString text = held->child(0)->text(0);
    EXPECT_TRUE(text.contains(QStringLiteral(", ещё 4:5")) ||
                text.contains(QStringLiteral(", ещё 5:00")))
        << text.toStdString();
    EXPECT_TRUE(held->child(0)->toolTip(0).startsWith(QStringLiteral("География, обрыв в ")))
        << held->child(0)->toolTip(0).toStdString();
    if (store) {
      EXPECT_TRUE(test::SaveShot(window.get(), kShots, QStringLiteral("halyard-held-time-left")));
    }
    const int id = held->child(0)->data(0, kNumberRole).toInt();
    const std::size_t before = Stored(*window).size();
    TModalScript script;
    script.On("QMessageBox", [&](QWidget* box) {
      EXPECT_TRUE(test::MessageText(box).contains(QStringLiteral("Удалить попытку")));
      Click(box, QMessageBox::Ok);
    });
    if (store)
      window->StoreHeld(id);
    else
      window->DropHeld(id);
    EXPECT_TRUE(held->isHidden());
    EXPECT_EQ(window->Connections().Held().size(), 0u);
    const std::vector<TStatItem> records = Stored(*window);
    ASSERT_EQ(records.size(), before + (store ? 1 : 0));
    if (store) {
      EXPECT_EQ(records.back().Interrupt, Utf8ToCp1251("Обрыв соединения"));
      EXPECT_EQ(records.back().Mark, "100");
    }
  }
}

TEST_F(Halyard, ARecordTheStoreRefusesIsToldAndSpooled) {
  // The store's path is a folder: every append fails.
  fs::create_directories(home.path() / "store.dat");
  setup.Options.StatisticFile = (home.path() / "store.dat").string();
  Open();
  Client a(port);
  a.Start("Котов"_w, "");
  a.Next(arAnswered, "a0", 1);
  a.Next(arAnswered, "a1", 2);
  a.Next(arAnswered, "a2", 3);
  ASSERT_FALSE(a.client.RequestQuestion());
  const QString log = Log(WindowOf(1));
  EXPECT_TRUE(log.contains(QStringLiteral("не удалось записать"))) << log.toStdString();
  EXPECT_TRUE(log.contains(ToQt(kStatisticSpoolName))) << log.toStdString();
  EXPECT_TRUE(window->statusBar()->currentMessage().contains(QStringLiteral("Котов")));
  const std::vector<std::string> spooled =
      ReadSpool((home.path() / std::string(kStatisticSpoolName)).string());
  ASSERT_EQ(spooled.size(), 1u);
  TStatItem item;
  DecodeStatRecord(spooled[0], item);
  EXPECT_EQ(item.FIO, "Котов"_w);
  EXPECT_EQ(item.Mark, "3");
  EXPECT_EQ(item.Interrupt, "Нет"_w);
}

TEST_F(Halyard, TheSettingsFileIsWrittenOnCloseAndReadOnStart) {
  // Without an ini the window falls back to port 7212, a visible toolbar and a visible status bar.
  fs::remove(home.path() / "Halyard.ini");
  window = std::make_unique<TfMain>(setup, keeper);
  window->show();
  EXPECT_EQ(window->Port(), 7212);
  EXPECT_TRUE(window->findChild<QToolBar*>("tbMain")->isVisible());
  EXPECT_TRUE(window->statusBar()->isVisible());
  EXPECT_EQ(window->Root()->text(0), ToQt(texts::kServerOff));
  window->Action("actToolBar")->setChecked(false);
  // Destroying the window writes the ini: CRLF line ends and Cp1251 words for the two flags.
  window.reset();
  const std::string text = test::ReadFileBytes(home.path() / "Halyard.ini");
  EXPECT_EQ(text, "[Halyard]\r\nPort=7212\r\nToolBar=" + std::string("Нет"_w) +
                      "\r\nStatusBar=" + std::string("Да"_w) + "\r\n");

  window = std::make_unique<TfMain>(setup, keeper);
  window->show();
  EXPECT_FALSE(window->findChild<QToolBar*>("tbMain")->isVisible());
  EXPECT_TRUE(window->statusBar()->isVisible());
}

TEST(HalyardIni, BadValuesReadAsDefaults) {
  test::TempDir dir;
  const fs::path file = dir.path() / "Halyard.ini";
  // Port 0, 70000 and -5 all read as 7212; a ToolBar value other than the word for yes reads as
  // false, a missing one as true, and a Port in another section is ignored.
  const struct {
    std::string text;
    int port;
    bool toolBar;
  } cases[] = {
      {"[Halyard]\r\nPort=8080\r\nToolBar=" + Utf8ToCp1251("Нет") + "\r\n", 8080, false},
      {"[Halyard]\r\nPort=0\r\n", 7212, true},
      {"[Halyard]\r\nPort=70000\r\n", 7212, true},
      {"[Halyard]\r\nPort=-5\r\nToolBar=x\r\n", 7212, false},
      {"[Other]\r\nPort=1\r\n", 7212, true},
  };
  for (const auto& c : cases) {
    test::WriteFileBytes(file, c.text);
    const THalyardIni ini = ReadHalyardIni(file.string());
    EXPECT_EQ(ini.Port, c.port) << c.text;
    EXPECT_EQ(ini.ToolBar, c.toolBar) << c.text;
  }
  // Other sections and keys of the file survive a write.
  test::WriteFileBytes(file, "[Mine]\r\nA=1\r\n[Halyard]\r\nNote=x\r\n");
  THalyardIni ini;
  ini.Port = 1;
  ASSERT_TRUE(WriteHalyardIni(file.string(), ini));
  EXPECT_EQ(test::ReadFileBytes(file),
            "[Mine]\r\nA=1\r\n[Halyard]\r\nNote=x\r\nPort=1\r\nToolBar=" + std::string("Да"_w) +
                "\r\nStatusBar=" + std::string("Да"_w) + "\r\n");
}

// What the port dialog makes of typed texts: a port from 1 to 65535 is
// taken; anything else is refused with the message and the dialog stays.
TEST(HalyardPort, OnlyPortsFrom1To65535AreTaken) {
  // Refused entries come back as the value given to Execute, 4000. Surrounding spaces are
  // accepted, as with " 7213 "; "99999999999" is out of range and refused.
  const struct {
    const char* typed;
    int port;  // 0: refused
  } cases[] = {{"8080", 8080}, {" 7213 ", 7213}, {"1", 1},          {"65535", 65535},
               {"0", 0},       {"65536", 0},     {"-1", 0},         {"abc", 0},
               {"", 0},        {"80a", 0},       {"99999999999", 0}};
  for (const auto& c : cases) {
    TfSetPort dialog;
    TModalScript script;
    QStringList messages;
    script.On("fSetPort", [&](QWidget* w) {
      test::TypeInto(w, "ePort", QString::fromLatin1(c.typed));
      test::Press(w, "btnOk");
    });
    // For a refused entry the message is answered, and then the dialog, still open, is cancelled.
    if (c.port == 0) {
      script.On("QMessageBox", [&](QWidget* box) {
        messages << test::MessageText(box);
        Click(box, QMessageBox::Ok);
      });
      script.On("fSetPort", [&](QWidget* w) {
        EXPECT_TRUE(w->isVisible());
        test::Press(w, "btnCancel");
      });
    }
    EXPECT_EQ(dialog.Execute(4000), c.port == 0 ? 4000 : c.port) << c.typed;
    EXPECT_TRUE(script.Finished()) << c.typed;
    if (c.port == 0) {
      EXPECT_EQ(messages, QStringList(ToQt(ht::kCaptionError) + " | " + ToQt(ht::kBadPort)))
          << c.typed;
    }
  }
}

TEST_F(Halyard, ChangingThePortWhileActiveDeactivatesFirst) {
  Open();
  const int next = FreePort();
  // The question comes before the port dialog, and agreeing to it deactivates the server.
  TModalScript script;
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).contains(ToQt(ht::kPortChangeAsk)));
    Click(box, QMessageBox::Ok);
  });
  script.On("fSetPort", [&](QWidget* w) {
    EXPECT_TRUE(test::SaveShot(w, kShots, QStringLiteral("halyard-port")));
    EXPECT_EQ(test::ClippedTexts(w), QStringList());
    EXPECT_EQ(test::EnglishTexts(w), QStringList());
    test::TypeInto(w, "ePort", QString::number(next));
    test::Press(w, "btnOk");
  });
  window->ChangePort();
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(window->Active());
  // The new port is kept but not listened on until the next Activate.
  EXPECT_EQ(window->Port(), next);
  ASSERT_TRUE(window->Activate());
  EXPECT_EQ(window->ListeningPort(), next);
}

TEST_F(Halyard, TheTestChoiceIsKeptAndLockedTestsAskForTheirPassword) {
  {
    TZipTest zt;
    zt.SetTempBase((home.path() / "tmp").string());
    // bio.ts2 is created with a password, which makes it a locked test.
    ASSERT_TRUE(zt.CreateNew((home.path() / "Tests" / "bio.ts2").string(), "секрет"_w));
    zt.SetCaption("Биология"_w);
  }
  // The choice file names alg and bio but not geo; the order written later is checked against it.
  test::WriteFileBytes(home.path() / "NetTests.txt", "alg.ts2\r\nbio.ts2\r\n");
  Open();
  // Only "Алгебра" is offered: "Биология" is locked, "География" not chosen.
  ASSERT_EQ(window->Connections().NetSettings.Tests.size(), 1u);
  EXPECT_EQ(window->Connections().NetSettings.Tests[0].Caption, "Алгебра"_w);
  TfChooseTests* choice = window->ChoiceDialog();
  // a connects before the choice changes, so it keeps the list it was offered.
  Client a(port);  // connected before the change: keeps its offer
  ASSERT_TRUE(Spin([&] { return Node(1) != nullptr; }));

  TModalScript script;
  auto item = [choice](const char* title) {
    // The titles in this file are UTF-8 literals, hence fromUtf8, and the match must be exact.
    const QList<QTreeWidgetItem*> found =
        choice->List()->findItems(QString::fromUtf8(title), Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  };
  // The handlers follow the windows as they are expected to come: the choice, a wrong password and
  // its message, the choice again, the right password and its message, the choice confirmed, then
  // the note that the tests changed.
  script.On("fChooseTests", [&](QWidget* w) {
    ASSERT_NE(item("Биология"), nullptr);
    EXPECT_EQ(item("Биология")->checkState(0), Qt::Unchecked);
    choice->List()->setCurrentItem(item("Биология"));
    EXPECT_EQ(choice->InfoBox()->toPlainText(), ToQt(texts::kLockedComment));
    EXPECT_TRUE(test::SaveShot(w, kShots, QStringLiteral("halyard-choose-tests")));
    EXPECT_EQ(test::ClippedTexts(w), QStringList());
    EXPECT_EQ(test::EnglishTexts(w), QStringList());
    item("Биология")->setCheckState(0, Qt::Checked);  // asks for the password
  });
  script.On("fEnterPass", [&](QWidget* w) {
    EXPECT_TRUE(test::SaveShot(w, kShots, QStringLiteral("halyard-test-password")));
    EXPECT_EQ(test::ClippedTexts(w), QStringList());
    EXPECT_EQ(test::EnglishTexts(w), QStringList());
    test::TypeInto(w, "eAccessPass", QStringLiteral("wrong"));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [&](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).contains(ToQt(ht::kPasswordWrong)));
    Click(box, QMessageBox::Ok);
  });
  script.On("fChooseTests", [&](QWidget*) {
    EXPECT_EQ(item("Биология")->checkState(0), Qt::Unchecked);
    item("Биология")->setCheckState(0, Qt::Checked);
  });
  script.On("fEnterPass", [&](QWidget* w) {
    test::TypeInto(w, "eAccessPass", ToQt("секрет"_w));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [&](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).contains(ToQt(ht::kPasswordFits)));
    Click(box, QMessageBox::Ok);
  });
  script.On("fChooseTests", [&](QWidget* w) {
    EXPECT_EQ(item("Биология")->checkState(0), Qt::Checked);
    EXPECT_EQ(choice->InfoBox()->toPlainText(), ToQt(texts::kNoComment));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [&](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).contains(ToQt(ht::kTestsChangedNote)));
    Click(box, QMessageBox::Ok);
  });
  window->ChooseTests();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Unexpected(), QStringList());
  // The choice file is rewritten in descending title order, Биология before Алгебра.
  EXPECT_EQ(test::ReadFileBytes(home.path() / "NetTests.txt"), "bio.ts2\r\nalg.ts2\r\n");
  ASSERT_EQ(window->Connections().NetSettings.Tests.size(), 2u);
  // The client connected before keeps the one test it was offered.
  ASSERT_TRUE(a.client.RequestTestList());
  EXPECT_EQ(a.client.NetSettings.Tests.size(), 1u);
  Client b(port);
  ASSERT_TRUE(b.client.RequestTestList());
  ASSERT_EQ(b.client.NetSettings.Tests.size(), 2u);
  // The typed password serves the new client's attempt.
  ASSERT_TRUE(b.client.SendLogin("Лисицын"_w, ""));
  // Test 0 is now Биология; b chooses it without being asked, because the password typed in the
  // dialog serves its attempt.
  ASSERT_TRUE(b.client.ChooseTest(0));
  EXPECT_TRUE(Log(window->ClientWindow(2)).contains(ToQt("Выбрал тест \"Биология\""_w)));
}

}  // namespace
}  // namespace orv
