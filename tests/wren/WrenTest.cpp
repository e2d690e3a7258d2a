// Wren through its real windows against the server's own logic on Qt's
// sockets over loopback, in one process: a whole attempt from the login to
// the record the server stores, the settings dialog and its checks, the
// retry pace of a refused connection and the loss of the server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "model/Cp1251.h"
#include "model/IniText.h"
#include "model/TestUnit.h"
#include "net/HalyardServer.h"
#include "net/qt/QtNetServer.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/SessionTexts.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatItem.h"
#include "support/TempDir.h"
#include "wren/MainFormUnit.h"
#include "wren/SettingsFormUnit.h"
#include "wren/WaitConnectionFormUnit.h"
#include "wren/WrenProgram.h"
#include "wren/WrenSettings.h"
#include "wren/WrenTexts.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
namespace wt = wren_texts;
using namespace orv::literals;
using test::TModalScript;

const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

// Shots of runs on another screen size than the usual one carry the size.
QString Shot(const QString& name) {
  const QByteArray screen = qgetenv("ORV_TEST_SCREEN");
  return screen.isEmpty() ? name : name + QStringLiteral("-") + QString::fromLatin1(screen);
}

// ORVNET_HOME points at a fresh folder for one test.
class SuiteHome {
 public:
  SuiteHome() {
    const char* old = std::getenv("ORVNET_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("ORVNET_HOME", dir_.path().c_str(), 1);
    SetSuiteFolderOverride("");
  }
  ~SuiteHome() {
    if (had_)
      ::setenv("ORVNET_HOME", old_.c_str(), 1);
    else
      ::unsetenv("ORVNET_HOME");
  }
  const fs::path& path() const { return dir_.path(); }
  std::string Ini() const { return SuiteFile(kWrenIniName); }

 private:
  test::TempDir dir_;
  std::string old_;
  bool had_ = false;
};

// A port nothing listens on: taken from the system, then given back.
quint16 RefusedPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

bool Spin(const std::function<bool()>& done, int boundMillis = 20000) {
  QDeadlineTimer bound(boundMillis);
  while (!done()) {
    if (bound.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// The test the server offers: a picture question, a question with a picture
// on one of its answers, and a typed answer. (Texts converted at start-up:
// clang 14 cannot build a std::string from a literal of the code page.)
const std::string kTitle = Utf8ToCp1251("Сетевой тест");
const std::string kComment = Utf8ToCp1251("Три вопроса с рисунками");
const std::string kQ1 = Utf8ToCp1251("Какая фигура изображена на рисунке?");
const std::string kQ2 = Utf8ToCp1251("Отметьте чётные числа.");
const std::string kQ3 = Utf8ToCp1251("Столица России?");

bool DrawPicture(const std::string& file, QColor colour) {
  QImage image(360, 240, QImage::Format_RGB32);
  image.fill(QColor(0xF4, 0xF7, 0xFB));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.drawPolygon(QPolygon({QPoint(180, 20), QPoint(330, 220), QPoint(30, 220)}));
  // Noise, so that the file is large enough to travel in many packets.
  for (int i = 0; i < 4000; ++i)
    image.setPixel((i * 37) % 360, (i * 91) % 240, qRgb(i % 256, (i * 7) % 256, (i * 13) % 256));
  p.end();
  return image.save(QString::fromStdString(file), "PNG");
}

TTestAnswer Answer(std::string_view text, int prior) {
  TTestAnswer a;
  a.Text = std::string(text);
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

std::string WriteNetTest(const fs::path& folder) {
  const std::string file = (folder / "net.ts2").string();
  const std::string triangle = (folder / "triangle.png").string();
  const std::string two = (folder / "two.png").string();
  EXPECT_TRUE(DrawPicture(triangle, QColor(0xDC, 0x26, 0x26)));
  EXPECT_TRUE(DrawPicture(two, QColor(0x25, 0x63, 0xEB)));
  TZipTest test;
  test.SetTempBase((folder / "work").string());
  EXPECT_TRUE(test.CreateNew(file, "") && test.Open(file, "") && test.SetCaption(kTitle));
  TTestQuestion q1;
  q1.QuestType = qtSingle;
  q1.Text = kQ1;
  q1.Answers = {Answer("Круг"_w, 0), Answer("Треугольник"_w, 10)};
  q1.AttachType = atPicture;
  q1.AttachFile = triangle;
  q1.Attach.ShownType = 2;
  TTestQuestion q2;
  q2.QuestType = qtMultiple;
  q2.Text = kQ2;
  q2.Answers = {Answer("2", 5), Answer("3", -5), Answer("4", 5)};
  q2.Answers[0].AttachType = atPicture;
  q2.Answers[0].AttachFile = two;
  TTestQuestion q3;
  q3.QuestType = qtInput;
  q3.Text = kQ3;
  q3.Answers = {Answer("Москва"_w, 10)};
  for (TTestQuestion* q : {&q1, &q2, &q3}) {
    test.AddQuestion(*q);
    EXPECT_EQ(test.LastError(), 0);
  }
  EXPECT_EQ(test.QuestCount(), 3);
  return file;
}

QStringList PanelTexts(TfMain& w) {
  QStringList texts;
  for (int i = 0; QWidget* panel = w.AnswersWindow()->List()->Panel(i); ++i)
    texts << panel->findChild<QLabel*>("ALABEL")->text();
  return texts;
}

void ClickAnswer(TfMain& w, const QString& text) {
  const QStringList texts = PanelTexts(w);
  for (int i = 0; i < texts.size(); ++i)
    if (texts[i] == text) {
      QTest::mouseClick(w.AnswersWindow()->List()->Panel(i), Qt::LeftButton);
      return;
    }
  ADD_FAILURE() << "no answer " << text.toStdString() << " in " << texts.join(" | ").toStdString();
}

// Acts on each question once it waits for its answer in the main window
// (no modal window on top).
class QuestionWatcher : public QObject {
 public:
  QuestionWatcher(TfMain& window, std::function<void(const QString& question)> act)
      : window_(window), act_(std::move(act)) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (pending_ || QApplication::activeModalWidget() || !window_.Engine().TimersRunning() ||
          window_.Engine().Outcome() != arNone)
        return;
      pending_ = true;
      QTimer::singleShot(0, this, [this] {
        const QString question = window_.findChild<QLabel*>("lbQuestion")->text();
        asked_ << question;
        act_(question);
        pending_ = false;
      });
    });
    timer_.start();
  }
  const QStringList& Asked() const { return asked_; }

 private:
  TfMain& window_;
  std::function<void(const QString&)> act_;
  QTimer timer_;
  QStringList asked_;
  bool pending_ = false;
};

// The paints of the transfer indicator's label: what the test-taker saw.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* label) : label_(label) { label->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint && label_->isVisible())
      painted << static_cast<QLabel*>(label_)->text();
    return false;
  }
  QStringList painted;

 private:
  QWidget* label_;
};

// The grace period of the next server a fixture makes (0: none).
int nextServerGrace = 0;

// The server as `orvnet serve` runs it: the connection list with its
// transferers on test archives, on QtNetServer, listening on loopback.
class WrenAgainstServer : public ::testing::Test {
 protected:
  WrenAgainstServer() : list(Options()) {
    testFile = WriteNetTest(home.path());
    list.NetSettings.Tests.push_back({kTitle, kComment, testFile, ""});
    list.NetSettings.LogoAdditionField = "Класс"_w;
    list.NetSettings.QuestFontSize = 16;
    list.NetSettings.AnswerFontSize = 13;
    list.NetSettings.BonusSystem = 100;
    list.NetSettings.AnimateSpeed = 0x101;  // the client keeps the low byte
    list.NetSettings.ShowPreMark = true;
    list.NetSettings.BackColor = 0x00804020;
    list.SaveStatItem = [this](const TStatItem& item) { stored.push_back(item); };
    server = std::make_unique<TQtNetServer>(list);
    EXPECT_TRUE(server->Listen(0, QHostAddress::LocalHost)) << server->ErrorText();
    EXPECT_TRUE(SaveClientAddress(home.Ini(), "127.0.0.1", server->Port()));
  }
  ~WrenAgainstServer() override { server.reset(); }

  THalyardOptions Options() {
    THalyardOptions o;
    o.TmpDir = (home.path() / "server-tmp").string() + "/";
    o.BonusSystem = 100;
    o.DefaultSettings.GlobalTimeLimit = -1;
    o.DefaultSettings.QuestsCount = 3;
    o.DefaultSettings.QuestsByOrder = true;
    o.DefaultSettings.AnswersByOrder = true;
    o.DefaultSettings.ShowRightAnswer = 0;
    o.DefaultSettings.MissedCount = 0;
    o.DropGraceSeconds = nextServerGrace;
    return o;
  }

  SuiteHome home;
  std::string testFile;
  TConnectionList list;
  std::unique_ptr<TQtNetServer> server;
  std::vector<TStatItem> stored;
};

TEST_F(WrenAgainstServer, AWholeAttemptThroughTheWindowsIsStoredByTheServer) {
  auto owner = std::make_unique<TfMain>(home.Ini());
  TfMain& main = *owner;
  test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
  main.show();
  PaintRecorder progress(main.TransferIndicator()->findChild<QLabel*>("lbProgress"));
  QStringList problems;
  auto shoot = [&](QWidget* w, const QString& name) {
    EXPECT_TRUE(test::SaveShot(w, kShots, Shot(name)));
    problems << test::ClippedTexts(w) << test::EnglishTexts(w);
  };

  TModalScript script;
  script.On("fLogin", [&](QWidget* w) {
    // The server's caption of the additional field.
    EXPECT_EQ(w->findChild<QLabel*>("lbOtherInfo")->text(), QStringLiteral("Класс"));
    // A transfer of 3000 bytes in three packets: the indicator reads 33 % and
    // 67 % and goes at 100 %. A key the test-taker pressed meanwhile waits
    // for the event loop: a transfer step runs no input.
    auto* name = w->findChild<QLineEdit*>("eFIO");
    QCoreApplication::postEvent(
        name, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z")));
    QWidget* indicator = main.TransferIndicator();
    auto* percent = indicator->findChild<QLabel*>("lbProgress");
    TClientTransferer& client = *main.Transferer();
    client.OnTransferProgress(client.Socket, 0, 33);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(percent->text(), QStringLiteral("33 %"));
    client.OnTransferProgress(client.Socket, 0, 67);
    EXPECT_EQ(percent->text(), QStringLiteral("67 %"));
    EXPECT_EQ(name->text(), QString()) << "the key ran inside the transfer";
    client.OnTransferProgress(client.Socket, 0, 100);
    EXPECT_FALSE(indicator->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(name->text(), QStringLiteral("z")) << "the key reaches the field afterwards";
    progress.painted.clear();  // from here on, what the questions' transfers show
    test::TypeInto(w, "eFIO", QStringLiteral("Иванова Мария Петровна"));
    test::TypeInto(w, "eOtherInfo", QStringLiteral("10 Б"));
    shoot(w, "login");
    test::Press(w, "btnOk");
  });
  // "Назад" returns to the login window with the fields as typed.
  script.On("fChooseTest", [&](QWidget* w) {
    auto* tests = w->findChild<QListWidget*>("lvMain");
    EXPECT_EQ(tests->count(), 1);
    EXPECT_EQ(tests->item(0)->text(), ToQt(kTitle));
    test::Press(w, "btnCancel");
  });
  script.On("fLogin", [&](QWidget* w) {
    EXPECT_EQ(w->findChild<QLineEdit*>("eFIO")->text(), QStringLiteral("Иванова Мария Петровна"));
    EXPECT_EQ(w->findChild<QLineEdit*>("eOtherInfo")->text(), QStringLiteral("10 Б"));
    test::Press(w, "btnOk");
  });
  script.On("fChooseTest", [&](QWidget* w) {
    w->findChild<QListWidget*>("lvMain")->setCurrentRow(0);
    EXPECT_EQ(w->findChild<QPlainTextEdit*>("mmInfo")->toPlainText(), ToQt(kComment));
    shoot(w, "choose");
    test::Press(w, "btnOk");
  });
  script.On("fResult", [&](QWidget* w) {
    shoot(w, "result");
    test::Press(w, "btnCloseProgram");
  });

  std::string workDir;
  bool attachShown = false;
  QuestionWatcher answerer(main, [&](const QString& question) {
    workDir = main.Transferer()->WorkDir;
    // Two seconds on each question, counted by the attempt's clock.
    for (int i = 0; i < 2; ++i) QMetaObject::invokeMethod(&main, "tmrGlobalTimeTimer");
    auto* ok = main.AnswersWindow()->findChild<QPushButton*>("btnOk");
    if (question == ToQt(kQ1)) {
      attachShown = main.findChild<QWidget*>("fQuestAttach")->isVisible();
      shoot(&main, "testing");
      ClickAnswer(main, QStringLiteral("Треугольник"));
      ok->click();
    } else if (question == ToQt(kQ2)) {
      ClickAnswer(main, QStringLiteral("2"));
      ClickAnswer(main, QStringLiteral("4"));
      ok->click();
    } else if (question == ToQt(kQ3)) {
      auto* field = main.AnswersWindow()->findChild<QPlainTextEdit*>("mmInputAnswer");
      for (QChar c : QStringLiteral("москва"))
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    } else {
      ADD_FAILURE() << "unexpected question " << question.toStdString();
    }
  });
  main.RunSession();

  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_EQ(answerer.Asked(), QStringList({ToQt(kQ1), ToQt(kQ2), ToQt(kQ3)}));
  EXPECT_TRUE(attachShown) << "the question's picture came with it";
  EXPECT_EQ(main.windowTitle(), ToQt(wt::kApplicationTitle));
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  // The pictures travelled in many packets: the indicator showed the
  // percent on the way and was gone at the end.
  EXPECT_GE(progress.painted.size(), 2) << progress.painted.join(' ').toStdString();
  for (const QString& text : progress.painted)
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]? %$")).match(text).hasMatch())
        << text.toStdString();
  EXPECT_FALSE(main.TransferIndicator()->isVisible());
  // Received attachments do not outlive their question, nor the folder its program.
  EXPECT_EQ(main.Transferer(), nullptr);
  EXPECT_FALSE(workDir.empty());
  EXPECT_FALSE(fs::exists(workDir));

  // The record, field by field.
  ASSERT_TRUE(Spin([&] { return stored.size() == 1; }));
  const TStatItem& item = stored[0];
  EXPECT_EQ(item.FIO, "Иванова Мария Петровна"_w);
  EXPECT_EQ(item.OtherInf, "10 Б"_w);
  EXPECT_EQ(item.TestName, kTitle);
  EXPECT_EQ(item.BonusSys, "100");
  EXPECT_EQ(item.Mark, "100") << Cp1251ToUtf8(item.LogOfTest);
  EXPECT_EQ(item.Interrupt, "Нет"_w);
  EXPECT_EQ(item.TimeOfTest, StatDurationText(6));
  EXPECT_FALSE(item.DateOfTest.empty());
  EXPECT_NE(item.HostName.find("127.0.0.1"), std::string::npos) << item.HostName;
  for (const std::string& q : {kQ1, kQ2, kQ3})
    EXPECT_NE(item.LogOfTest.find(q), std::string::npos) << Cp1251ToUtf8(q);
  EXPECT_NE(item.LogOfTest.find("москва"_w), std::string::npos);

  // The colour shown last, the server's, is written back when the window goes.
  owner.reset();
  EXPECT_EQ(IniText(test::ReadFileBytes(home.Ini())).ReadInteger("Wren", "BackColor", 0),
            0x00804020);
}

// A server that holds a dropped attempt for 300 seconds.
struct HoldingServer {
  HoldingServer() { nextServerGrace = 300; }
  ~HoldingServer() { nextServerGrace = 0; }
};
class WrenResumes : public HoldingServer, public WrenAgainstServer {};

// The link drops with the second question on the screen; the test-taker
// starts Wren again and goes on: the counter, the result window's mark and
// duration and the record are those of the attempt without the break.
TEST_F(WrenResumes, AnAttemptGoesOnInANewWrenAsIfNotBroken) {
  std::int64_t now = 1000;
  list.NowSeconds = [&] { return now; };
  auto login = [](TModalScript& script) {
    script.On("fLogin", [](QWidget* w) {
      test::TypeInto(w, "eFIO", QStringLiteral("Петров Пётр"));
      test::TypeInto(w, "eOtherInfo", QStringLiteral("9 Б"));
      test::Press(w, "btnOk");
    });
    script.On("fChooseTest", [](QWidget* w) {
      w->findChild<QListWidget*>("lvMain")->setCurrentRow(0);
      test::Press(w, "btnOk");
    });
  };
  auto answer = [&](TfMain& main, const QString& question) {
    for (int i = 0; i < 2; ++i) {
      ++now;
      QMetaObject::invokeMethod(&main, "tmrGlobalTimeTimer");
    }
    auto* ok = main.AnswersWindow()->findChild<QPushButton*>("btnOk");
    if (question == ToQt(kQ1)) {
      ClickAnswer(main, QStringLiteral("Треугольник"));
      ok->click();
    } else if (question == ToQt(kQ2)) {
      ClickAnswer(main, QStringLiteral("2"));
      ClickAnswer(main, QStringLiteral("4"));
      ok->click();
    } else {
      auto* field = main.AnswersWindow()->findChild<QPlainTextEdit*>("mmInputAnswer");
      for (QChar c : QStringLiteral("москва"))
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    }
  };
  {
    TfMain first(home.Ini());
    test::HoldTimers(&first, {"tmrLimit", "tmrGlobalTime"});
    first.show();
    TModalScript script;
    login(script);
    script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });
    bool dropped = false;
    QuestionWatcher watcher(first, [&](const QString& question) {
      if (question == ToQt(kQ2)) {
        if (dropped) return;
        dropped = true;
        TClientTransferer& client = *first.Transferer();
        client.OnCloseConnection(client.Socket);  // the cable is pulled
        return;
      }
      answer(first, question);
    });
    first.RunSession();
    EXPECT_TRUE(dropped);
  }
  ASSERT_TRUE(Spin([&] { return list.Held().size() == 1; }));
  EXPECT_TRUE(stored.empty());
  now += 30;

  TfMain second(home.Ini());
  test::HoldTimers(&second, {"tmrLimit", "tmrGlobalTime"});
  second.show();
  TModalScript script;
  login(script);
  QString mark, duration;
  script.On("fResult", [&](QWidget* w) {
    mark = w->findChild<QLabel*>("lbMark")->text();
    duration = w->findChild<QLabel*>("lbTimeOfTest")->text();
    EXPECT_TRUE(test::SaveShot(w, kShots, Shot("result-resumed")));
    test::Press(w, "btnCloseProgram");
  });
  QStringList counters;
  QuestionWatcher watcher(second, [&](const QString& question) {
    counters << second.findChild<QLabel*>("lbQuestionsCount")->text();
    if (counters.size() == 1) {
      auto* notice = second.findChild<QLabel*>("lbNotice");
      EXPECT_TRUE(notice->isVisible());
      EXPECT_EQ(notice->text(), QStringLiteral("Тест продолжается после перерыва"));
      EXPECT_TRUE(test::SaveShot(&second, kShots, Shot("testing-resumed")));
    }
    answer(second, question);
  });
  second.RunSession();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_EQ(watcher.Asked(), QStringList({ToQt(kQ2), ToQt(kQ3)}));
  EXPECT_EQ(counters,
            QStringList({QStringLiteral("Вопрос 2 из 3"), QStringLiteral("Вопрос 3 из 3")}));
  EXPECT_EQ(mark, QStringLiteral("100 баллов"));
  EXPECT_EQ(duration, QStringLiteral("6 сек"));
  ASSERT_TRUE(Spin([&] { return stored.size() == 1; }));
  EXPECT_EQ(stored[0].Mark, "100");
  EXPECT_EQ(stored[0].TimeOfTest, StatDurationText(6));
  EXPECT_EQ(stored[0].Interrupt, "Нет"_w);
}

TEST_F(WrenAgainstServer, TheServerGoneDuringAnAttemptEndsTheProgramWithOneMessage) {
  TfMain main(home.Ini());
  test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
  main.show();
  QStringList messages;
  TModalScript script;
  script.On("fLogin", [](QWidget* w) {
    test::TypeInto(w, "eFIO", QStringLiteral("Петров Пётр"));
    test::TypeInto(w, "eOtherInfo", QStringLiteral("9 Б"));
    test::Press(w, "btnOk");
  });
  script.On("fChooseTest", [](QWidget* w) {
    w->findChild<QListWidget*>("lvMain")->setCurrentRow(0);
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [&](QWidget* box) {
    messages << test::MessageText(box);
    test::AnswerMessage(box);
  });
  // The watcher may see the question waiting again before the loss arrives.
  int deactivations = 0;
  QuestionWatcher deactivator(main, [&](const QString&) {
    if (deactivations++ == 0) server->Deactivate();
  });
  main.RunSession();

  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(ToQt(wt::kConnectionLost))) << messages[0].toStdString();
  EXPECT_GE(deactivations, 1);
  EXPECT_EQ(main.Transferer(), nullptr);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].FIO, "Петров Пётр"_w);
  EXPECT_EQ(stored[0].Interrupt, "Обрыв соединения"_w);
}

// A termination signal ends the program without a message and without
// hanging in a wait. An attempt then running is reported as interrupted, but
// the program goes without asking for the next question, which is what ends
// an attempt on the server: the server records the connection's end. At the
// login window nothing is stored.
TEST_F(WrenAgainstServer, ATerminationSignalEndsTheProgramWithoutAMessageOrAWait) {
  struct Case {
    const char* name;
    bool inAttempt;
    std::vector<std::string> records;  // name|interruption, UTF-8
  } cases[] = {{"during an attempt", true, {"Петров Пётр|Обрыв соединения"}},
               {"at the login window", false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored.clear();
    TfMain main(home.Ini());
    test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
    main.show();
    TModalScript script;
    if (c.inAttempt) {
      script.On("fLogin", [](QWidget* w) {
        test::TypeInto(w, "eFIO", QStringLiteral("Петров Пётр"));
        test::TypeInto(w, "eOtherInfo", QStringLiteral("9 Б"));
        test::Press(w, "btnOk");
      });
      script.On("fChooseTest", [](QWidget* w) {
        w->findChild<QListWidget*>("lvMain")->setCurrentRow(0);
        test::Press(w, "btnOk");
      });
    } else {
      script.On("fLogin", [](QWidget*) { ::raise(SIGTERM); });
    }
    int raised = 0;
    QuestionWatcher signaller(main, [&](const QString&) {
      if (raised++ == 0) ::raise(SIGTERM);
    });
    main.RunSession();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    EXPECT_EQ(main.Transferer(), nullptr);
    ASSERT_TRUE(Spin([&] { return list.Connections().empty(); }));
    std::vector<std::string> records;
    for (const TStatItem& item : stored)
      records.push_back(Cp1251ToUtf8(item.FIO + "|" + item.Interrupt));
    EXPECT_EQ(records, c.records);
  }
}

// A server that accepts and never answers: the request for the test list
// waits; a termination signal leaves that wait and ends the program.
TEST(Wren, ATerminationSignalLeavesAWaitForAServerThatNeverAnswers) {
  SuiteHome home;
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  ASSERT_TRUE(SaveClientAddress(home.Ini(), "127.0.0.1", silent.serverPort()));
  TfMain main(home.Ini());
  main.show();
  bool signalled = false, rescued = false;
  QTimer signaller;
  signaller.setInterval(10);
  QObject::connect(&signaller, &QTimer::timeout, [&] {
    if (!signalled && main.Transferer() != nullptr && main.Transferer()->Waiting) {
      signalled = true;
      ::raise(SIGTERM);
    }
  });
  signaller.start();
  // Should the wait not end, the server's connections go after a while so
  // that the test fails instead of hanging.
  QTimer::singleShot(15000, &silent, [&] {
    rescued = true;
    for (QTcpSocket* s : silent.findChildren<QTcpSocket*>()) s->abort();
  });
  main.RunSession();
  EXPECT_TRUE(signalled);
  EXPECT_FALSE(rescued);
  EXPECT_EQ(main.Transferer(), nullptr);
  EXPECT_EQ(main.LoginWindow(), nullptr);
}

// A refused connection is tried again once a second, not at once; "Отмена"
// ends the program before any other window.
TEST(Wren, ARefusedConnectionIsRetriedOnceASecondUntilCancelled) {
  SuiteHome home;
  const quint16 port = RefusedPort();
  ASSERT_TRUE(SaveClientAddress(home.Ini(), "127.0.0.1", port));
  TfMain main(home.Ini());
  main.show();
  // Timers rather than a modal script: the wait window stays up for seconds.
  int attemptsAfterWait = 0;
  bool seen = false;
  QStringList problems;
  QTimer::singleShot(200, &main, [&] {
    QWidget* w = main.WaitWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    seen = true;
    const QString hint = w->findChild<QLabel*>("lbHint")->text();
    EXPECT_TRUE(hint.contains(QStringLiteral("127.0.0.1:%1").arg(port))) << hint.toStdString();
    EXPECT_EQ(w->windowTitle(), ToQt(wt::kWaitCaption));
    EXPECT_TRUE(test::SaveShot(w, kShots, Shot(QStringLiteral("wait-connection"))));
    problems << test::ClippedTexts(w) << test::EnglishTexts(w);
  });
  QTimer::singleShot(3500, &main, [&] {
    attemptsAfterWait = main.ConnectAttempts();
    if (QWidget* w = main.WaitWindow()) test::Press(w, "btnCancel");
  });
  main.RunSession();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  // 3.5 seconds: the first try and one retry a second, give or take a slow
  // machine; retrying at once would have made thousands.
  EXPECT_GE(attemptsAfterWait, 2);
  EXPECT_LE(attemptsAfterWait, 5);
  EXPECT_EQ(main.LoginWindow(), nullptr);
}

TEST(Wren, TheSetupSwitchRunsOnlyTheSettingsDialogAndOnlyWrittenExactly) {
  struct Case {
    const char* argument;
    const char* firstWindow;
  } cases[] = {{"-setup", "fSettings"}, {"-Setup", "fWaitConnection"}, {"", "fWaitConnection"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    SuiteHome home;
    const quint16 port = RefusedPort();
    if (std::string_view(c.firstWindow) == "fWaitConnection") {
      ASSERT_TRUE(SaveClientAddress(home.Ini(), "127.0.0.1", port));
    }
    QStringList windows, problems;
    TModalScript script;
    script.On(c.firstWindow, [&](QWidget* w) {
      windows << w->objectName();
      if (w->objectName() == "fSettings") {
        // No settings file: the defaults.
        EXPECT_EQ(w->findChild<QLineEdit*>("eAddress")->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(w->findChild<QLineEdit*>("ePort")->text(), QStringLiteral("7212"));
        test::TypeInto(w, "eAddress", QStringLiteral("класс-сервер"));
        test::TypeInto(w, "ePort", QStringLiteral("7300"));
        EXPECT_TRUE(test::SaveShot(w, kShots, Shot(QStringLiteral("settings"))));
        problems << test::ClippedTexts(w) << test::EnglishTexts(w);
        test::Press(w, "btnOk");
      } else {
        test::Press(w, "btnCancel");
      }
    });
    const char* argv[] = {"wren", c.argument, nullptr};
    EXPECT_EQ(RunWren(*c.argument ? 2 : 1, argv), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    EXPECT_EQ(windows, QStringList(QString::fromLatin1(c.firstWindow)));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    if (std::string_view(c.firstWindow) == "fSettings") {
      const TClientOptions written = LoadClientOptions(home.Ini());
      EXPECT_EQ(written.Address, "класс-сервер"_w);
      EXPECT_EQ(written.Port, 7300);
    }
  }
}

// What the settings dialog accepts: each case types a port and an address
// into a file that already holds 10.0.0.1:7000 and presses "ОК".
TEST(Wren, TheSettingsDialogAcceptsPortsFrom1To65535AndAnAddress) {
  struct Case {
    const char* port;
    const char* address;
    std::string_view message;  // empty: accepted
    quint16 written;
  } cases[] = {
      {"7212", "192.168.1.10", {}, 7212},
      {" 80 ", "server", {}, 80},
      {"1", "a", {}, 1},
      {"65535", "a", {}, 65535},
      {"72a2", "a", wt::kBadPort, 0},
      {"0", "a", wt::kBadPort, 0},
      {"65536", "a", wt::kBadPort, 0},
      {"70000", "a", wt::kBadPort, 0},
      {"-1", "a", wt::kBadPort, 0},
      {"", "a", wt::kBadPort, 0},
      {"7212", "   ", wt::kNoAddress, 0},
      {"x", "   ", wt::kBadPort, 0},  // the port is checked first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.address);
    SuiteHome home;
    ASSERT_TRUE(SaveClientAddress(home.Ini(), "10.0.0.1", 7000));
    const std::string before = test::ReadFileBytes(home.Ini());
    TfSettings dialog(home.Ini());
    dialog.show();
    test::TypeInto(&dialog, "ePort", QString::fromUtf8(c.port));
    test::TypeInto(&dialog, "eAddress", QString::fromUtf8(c.address));
    QStringList messages;
    TModalScript script;
    if (!c.message.empty())
      script.On("QMessageBox", [&](QWidget* box) {
        messages << test::MessageText(box);
        test::AnswerMessage(box);
      });
    test::Press(&dialog, "btnOk");
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    if (c.message.empty()) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      const TClientOptions written = LoadClientOptions(home.Ini());
      EXPECT_EQ(written.Port, c.written);
      EXPECT_EQ(written.Address, c.address);  // as typed
    } else {
      ASSERT_EQ(messages.size(), 1);
      EXPECT_TRUE(messages[0].contains(ToQt(c.message))) << messages[0].toStdString();
      EXPECT_TRUE(messages[0].contains(ToQt(session_texts::kCaptionError)));
      EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
      EXPECT_EQ(test::ReadFileBytes(home.Ini()), before) << "nothing is written";
    }
  }
}

TEST(Wren, SettingsFileDefaultsAndAddressKinds) {
  SuiteHome home;
  const TClientOptions none = LoadClientOptions(home.Ini());
  EXPECT_EQ(none.Address, "127.0.0.1");
  EXPECT_EQ(none.Port, 7212);
  EXPECT_EQ(none.BackColor, 0);

  // A port the file holds out of range is not used.
  test::WriteFileBytes(home.Ini(), "[Wren]\r\nAddress=host\r\nPort=70000\r\nBackColor=255\r\n");
  const TClientOptions bad = LoadClientOptions(home.Ini());
  EXPECT_EQ(bad.Address, "host");
  EXPECT_EQ(bad.Port, 7212);
  EXPECT_EQ(bad.BackColor, 255);
  // Writing keeps what else the file holds.
  test::WriteFileBytes(home.Ini(), "; notes\r\n[Wren]\r\nBackColor=255\r\n[Other]\r\nKey=1\r\n");
  ASSERT_TRUE(SaveClientAddress(home.Ini(), "10.1.1.1", 8000));
  const std::string text = test::ReadFileBytes(home.Ini());
  EXPECT_NE(text.find("; notes"), std::string::npos);
  EXPECT_NE(text.find("[Other]\r\nKey=1"), std::string::npos);
  EXPECT_EQ(LoadClientOptions(home.Ini()).BackColor, 255);

  struct {
    const char* address;
    bool dotted;
  } addresses[] = {{"127.0.0.1", true},  {"10.0.0.255", true}, {"server", false},
                   {"a.b.c.d", false},   {"1.2.3", false},     {"1.2.3.4.5", false},
                   {"256.1.1.1", false}, {"1.2.3.4 ", false},  {"01.2.3.4", true},
                   {"", false},          {"1..2.3", false},    {"1.2.3.4.", false}};
  for (const auto& a : addresses) EXPECT_EQ(IsDottedIPv4(a.address), a.dotted) << a.address;
}

}  // namespace
}  // namespace orv
