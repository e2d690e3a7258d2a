// Whole attempts through the real testing window: clicks, drags, keys and
// timer ticks delivered to its widgets while the engine waits in the Qt loop.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <stdexcept>

#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/LocalQuestionSource.h"
#include "session/SessionFakes.h"
#include "session/SessionTexts.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "session/widgets/AnswersPopupFormUnit.h"
#include "session/widgets/TestingFormUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace st = session_texts;

TTestAnswer Answer(const char* text, int prior) {
  TTestAnswer a;
  a.Text = Utf8ToCp1251(text);
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

TTestQuestion Question(TQuestType type, const char* text, std::vector<TTestAnswer> answers) {
  TTestQuestion q;
  q.QuestType = type;
  q.Text = Utf8ToCp1251(text);
  q.Answers = std::move(answers);
  return q;
}

// Plays actions into the testing window whenever the engine waits for an
// answer (one action per wait), and answers message boxes as told;
// `beforeAction` runs first each time.
class Player : public QObject {
 public:
  using Action = std::function<void(TfTesting&)>;
  Player(TfTesting& window, std::deque<Action> actions, std::deque<bool> confirmations,
         std::function<void()> beforeAction)
      : window_(window),
        actions_(std::move(actions)),
        confirmations_(std::move(confirmations)),
        beforeAction_(std::move(beforeAction)) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }
  bool Done() const { return actions_.empty() && confirmations_.empty(); }
  int Messages() const { return messages_; }

 private:
  void Tick() {
    if (busy_) return;
    busy_ = true;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      const bool ok = confirmations_.empty() ? false : confirmations_.front();
      if (!confirmations_.empty()) confirmations_.pop_front();
      ++messages_;
      QTimer::singleShot(
          0, box, [box, ok] { box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click(); });
    } else if (!QApplication::activeModalWidget() && window_.Engine().TimersRunning() &&
               window_.Engine().Outcome() == arNone && !actions_.empty() && !pending_) {
      Action action = std::move(actions_.front());
      actions_.pop_front();
      pending_ = true;
      QTimer::singleShot(0, this, [this, action = std::move(action)] {
        beforeAction_();
        action(window_);
        pending_ = false;
      });
    }
    busy_ = false;
  }
  TfTesting& window_;
  std::deque<Action> actions_;
  std::deque<bool> confirmations_;
  std::function<void()> beforeAction_;
  QTimer timer_;
  int messages_ = 0;
  bool busy_ = false;
  bool pending_ = false;
};

QWidget* PanelAt(TfTesting& w, int position) {
  return w.AnswersWindow()->List()->Panel(position);
}
void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}
void ClickOk(TfTesting& w) {
  Click(w.AnswersWindow()->findChild<QPushButton*>("btnOk"));
}
void Drag(TfTesting& w, int from, int onto) {
  QWidget* source = PanelAt(w, from);
  QTest::mousePress(source, Qt::LeftButton, {}, QPoint(20, 10));
  const QPoint target = PanelAt(w, onto)->geometry().center() - source->pos();
  QTest::mouseRelease(source, Qt::LeftButton, {}, target);
}

class TestingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_.title = Utf8ToCp1251("Общие знания");
    archive_.settings.QuestsByOrder = true;
    archive_.settings.AnswersByOrder = true;
    archive_.settings.ShowRightAnswer = 0;
    archive_.settings.MissedCount = -1;
    archive_.settings.GlobalTimeLimit = 0;
    archive_.questions = {
        Question(qtSingle, "Столица Франции?", {Answer("Париж", 10), Answer("Лион", 0)}),
        Question(qtMultiple, "Газы при обычных условиях",
                 {Answer("Кислород", 5), Answer("Азот", 5), Answer("Железо", -5)}),
        Question(qtSequence, "По возрастанию",
                 {Answer("два", 2), Answer("ноль", 0), Answer("один", 1)}),
        Question(qtInput, "Кто ловит мышей?", {Answer("кот", 10)}),
    };
    // Synonyms are separated by the byte 0xA6.
    archive_.questions[3].Answers[0].Text += '\xA6' + Utf8ToCp1251("кошка");
  }

  // Runs one attempt in a testing window with the actions.
  // `run`, when given, runs the attempt on the source (a resumed one).
  void Run(std::deque<Player::Action> actions, std::deque<bool> confirmations = {},
           const std::function<void(TQuestionSource&)>& run = {}) {
    TTestingLook look;
    look.OtherInfoCaption = Utf8ToCp1251("Группа");
    window_ = std::make_unique<TfTesting>(look);
    window_->show();
    window_->Engine().SetTaker({Utf8ToCp1251("ФИО"), Utf8ToCp1251("Петров Пётр"),
                                Utf8ToCp1251("Группа"), Utf8ToCp1251("7Б")});
    // The last step of a slide, the latest moment known to come before the
    // wait for an answer.
    QElapsedTimer sinceSlide;
    sinceSlide.start();
    QObject::connect(window_->findChild<QTimer*>("tmrAnimation"), &QTimer::timeout, window_.get(),
                     [&sinceSlide] { sinceSlide.restart(); });
    // The one-second timers are stopped before each action, so that only the
    // action ticks them; what was left of their running second is kept.
    Player player(*window_, std::move(actions), std::move(confirmations), [&] {
      for (std::size_t i = 0; i < phases_.size(); ++i) {
        auto* timer = window_->findChild<QTimer*>(i == 0 ? "tmrLimit" : "tmrGlobalTime");
        phases_[i] = timer->remainingTime();  // -1 when stopped
        timer->stop();
      }
      sinceSlide_ = sinceSlide.elapsed();
    });
    test::MapPasswords passwords;
    TLocalOptions options;
    EXPECT_TRUE(RunTest(window_->Engine(), archive_, passwords, options, window_->Messages(),
                        "/tests/demo.ts2", run));
    EXPECT_TRUE(player.Done());
    messages_ = player.Messages();
  }

  test::FixedClock clock_;
  test::MemoryArchive archive_;
  std::unique_ptr<TfTesting> window_;
  int messages_ = 0;
  // Before the running action: what was left of the running second of
  // tmrLimit and tmrGlobalTime, and the milliseconds since a slide last moved.
  std::array<int, 2> phases_ = {-1, -1};
  qint64 sinceSlide_ = 0;
};

TEST_F(TestingWindow, AWholeAttemptWithEveryKindOfAnswerAndASkip) {
  Run({
      [](TfTesting& w) {  // one choice: Paris
        EXPECT_EQ(w.findChild<QLabel*>("lbQuestion")->text(), QStringLiteral("Столица Франции?"));
        EXPECT_EQ(w.findChild<QLabel*>("lbQuestionsCount")->text(),
                  QStringLiteral("Вопрос 1 из 4"));
        EXPECT_FALSE(w.AnswersWindow()->findChild<QPushButton*>("btnOk")->isEnabled());
        EXPECT_TRUE(
            test::SaveShot(&w, QStringLiteral(ORV_SCREENSHOTS_DIR), QStringLiteral("testing")));
        Click(PanelAt(w, 0));
        ClickOk(w);
      },
      [](TfTesting& w) { Click(w.findChild<QPushButton*>("btnSkip")); },  // several: later
      [](TfTesting& w) {  // order: drag "ноль" to the top, then "один" above "два"
        Drag(w, 1, 0);
        Drag(w, 2, 1);
        ClickOk(w);
      },
      [](TfTesting& w) {  // typed, sent with Ctrl+Enter
        auto* field = w.AnswersWindow()->findChild<QPlainTextEdit*>("mmInputAnswer");
        for (QChar c : QStringLiteral("Кот"))
          QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
      },
      [](TfTesting& w) {  // the skipped question comes back, not to be skipped again
        EXPECT_FALSE(w.findChild<QPushButton*>("btnSkip")->isEnabled());
        EXPECT_EQ(w.findChild<QLabel*>("lbQuestionsCount")->text(),
                  QStringLiteral("Вопрос 4 из 4"));
        Click(PanelAt(w, 0));
        Click(PanelAt(w, 1));
        ClickOk(w);
      },
  });
  const TSessionEngine& engine = window_->Engine();
  EXPECT_EQ(engine.Mark(), 500) << Cp1251ToUtf8(engine.LogText());
  EXPECT_FALSE(engine.Interrupted());
  EXPECT_EQ(engine.StatItem().FIO, Utf8ToCp1251("Петров Пётр"));
  EXPECT_EQ(engine.StatItem().Mark, "500");
  EXPECT_EQ(engine.StatItem().Interrupt, Utf8ToCp1251("Нет"));
  const std::string log = Cp1251ToUtf8(engine.LogText());
  EXPECT_NE(log.find("Вопрос пропущен пользователем"), std::string::npos) << log;
  EXPECT_NE(log.find("[Кот]"), std::string::npos) << log;
  EXPECT_NE(log.find(" - [ноль]\r\n - [один]\r\n - [два]"), std::string::npos) << log;
  EXPECT_EQ(messages_, 0);
  EXPECT_EQ(window_->findChild<QLabel*>("lbMark")->text(), QStringLiteral("Оценка: 500 баллов"));
}

// An attempt that goes on after a break counts on from where it stood and
// says so under the mark.
TEST_F(TestingWindow, AnAttemptThatGoesOnAfterABreakSaysSo) {
  TResumeState state;
  state.SlotStates = {qsAnswered};
  state.Mark = 500;
  state.ScoreSum = 500;
  state.SkipsLeft = -1;
  state.ElapsedSeconds = 40;
  state.Log = "09:07:30 " + Utf8ToCp1251("Начало тестирования") + "\r\n";
  state.BreakNote = FormatText(session_texts::kBreakNote, 42);
  Run(
      {
          [](TfTesting& w) {
            EXPECT_EQ(w.findChild<QLabel*>("lbQuestionsCount")->text(),
                      QStringLiteral("Вопрос 2 из 4"));
            auto* notice = w.findChild<QLabel*>("lbNotice");
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_EQ(notice->text(), QStringLiteral("Тест продолжается после перерыва"));
            EXPECT_TRUE(test::SaveShot(&w, QStringLiteral(ORV_SCREENSHOTS_DIR),
                                       QStringLiteral("testing-resumed")));
            EXPECT_EQ(test::ClippedTexts(&w), QStringList());
            Click(w.findChild<QPushButton*>("btnInterrupt"));
          },
      },
      {true},
      [this, &state](TQuestionSource& source) { window_->Engine().ResumeAttempt(source, state); });
  EXPECT_EQ(window_->Engine().Mark(), 500);
  EXPECT_EQ(window_->Engine().ElapsedSeconds(), 40);
  EXPECT_NE(window_->Engine().LogText().find(Utf8ToCp1251("Перерыв в тестировании: 42 сек.")),
            std::string::npos);
}

TEST_F(TestingWindow, InterruptingAsksFirstAndACancelGoesOn) {
  Run({
          [](TfTesting& w) { QTest::keyClick(&w, Qt::Key_Escape); },               // cancelled
          [](TfTesting& w) { Click(w.findChild<QPushButton*>("btnInterrupt")); },  // confirmed
      },
      {false, true});
  EXPECT_TRUE(window_->Engine().Interrupted());
  EXPECT_EQ(window_->Engine().Mark(), 0);
  EXPECT_EQ(window_->Engine().StatItem().Interrupt, Utf8ToCp1251("Да"));
  EXPECT_EQ(messages_, 2);
}

TEST_F(TestingWindow, TheWholeTestsTimeRunsOutTickByTick) {
  archive_.settings.GlobalTimeLimit = 2;
  archive_.settings.TimeLimitForAlTest = true;
  Run({
      [](TfTesting& w) {
        Click(PanelAt(w, 0));
        ClickOk(w);
      },
      [](TfTesting& w) {
        QMetaObject::invokeMethod(&w, "tmrLimitTimer");
        QMetaObject::invokeMethod(&w, "tmrGlobalTimeTimer");
        EXPECT_EQ(w.Engine().Outcome(), arNone);
        QMetaObject::invokeMethod(&w, "tmrLimitTimer");
      },
  });
  EXPECT_EQ(window_->Engine().Mark(), 500);  // only the first question counts
  const std::string log = Cp1251ToUtf8(window_->Engine().LogText());
  EXPECT_NE(log.find("Время, отпущенное на тестирование, истекло"), std::string::npos) << log;
  EXPECT_EQ(window_->Engine().StatItem().TimeOfTest, Utf8ToCp1251("0 мин 1 сек"));
}

// Keys go where a keyboard sends them, to the focus widget. "ОК" clicked on
// one question must not take the keys meant for the next: a typed question
// gives its field the focus, Ctrl+Enter answers from it, and Space or Enter
// never press "ОК" (a sequence would go in the order it came).
TEST_F(TestingWindow, KeysReachTheTypedFieldAndNeverPressOk) {
  archive_.questions = {
      Question(qtSingle, "Столица Франции?", {Answer("Париж", 10), Answer("Лион", 0)}),
      Question(qtInput, "Кто ловит мышей (по-английски)?", {Answer("black cat", 10)}),
      Question(qtSequence, "По возрастанию",
               {Answer("два", 2), Answer("ноль", 0), Answer("один", 1)}),
      Question(qtInput, "Кто ловит мышей?", {Answer("кот", 10)}),
  };
  auto field = [](TfTesting& w) {
    return w.AnswersWindow()->findChild<QPlainTextEdit*>("mmInputAnswer");
  };
  auto typed = [field](const QString& text) {
    return [field, text](TfTesting& w) {
      EXPECT_EQ(w.focusWidget(), field(w));
      test::TypeAtFocus(&w, text);
      EXPECT_EQ(static_cast<int>(w.Engine().Outcome()), static_cast<int>(arNone));
      EXPECT_EQ(field(w)->toPlainText(), text);
      QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Return, Qt::ControlModifier);
      EXPECT_EQ(static_cast<int>(w.Engine().Outcome()), static_cast<int>(arAnswered));
    };
  };
  Run({
      [](TfTesting& w) {  // "ОК" by the mouse
        Click(PanelAt(w, 0));
        ClickOk(w);
      },
      typed(QStringLiteral("black cat")),
      [](TfTesting& w) {  // stray keys on a sequence are no answer
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
          QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, key);
          EXPECT_EQ(static_cast<int>(w.Engine().Outcome()), static_cast<int>(arNone)) << key;
        }
        Drag(w, 1, 0);
        Drag(w, 2, 1);
        ClickOk(w);
      },
      typed(QStringLiteral("Кот")),
  });
  const std::string log = Cp1251ToUtf8(window_->Engine().LogText());
  EXPECT_NE(log.find("[black cat]"), std::string::npos) << log;
  EXPECT_NE(log.find(" - [ноль]\r\n - [один]\r\n - [два]"), std::string::npos) << log;
  EXPECT_NE(log.find("[Кот]"), std::string::npos) << log;
  EXPECT_EQ(window_->Engine().Mark(), 500) << log;
}

// Every kind of question taken with the keyboard alone: Tab reaches the
// panels, the arrows move along them (carrying a panel picked up with Space
// in a sequence), Space chooses, Ctrl+Enter answers. A screen reader is told
// what each panel is and whether it is chosen.
TEST_F(TestingWindow, EveryKindOfQuestionTakenByTheKeyboard) {
  auto key = [](TfTesting& w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &w ? focus : &w, k, mods);
  };
  auto answer = [key](TfTesting& w) {
    key(w, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(static_cast<int>(w.Engine().Outcome()), static_cast<int>(arAnswered));
  };
  Run({
      [&](TfTesting& w) {
        key(w, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), PanelAt(w, 0));
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(PanelAt(w, 0));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->role(), QAccessible::RadioButton);
        EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("Париж"));
        EXPECT_FALSE(panel->state().checked);
        key(w, Qt::Key_Down);  // the focus moves; nothing is chosen
        key(w, Qt::Key_Up);
        EXPECT_FALSE(w.AnswersModel().OkEnabled());
        key(w, Qt::Key_Space);
        EXPECT_TRUE(panel->state().checked);
        answer(w);
      },
      [&](TfTesting& w) {
        key(w, Qt::Key_Tab);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(PanelAt(w, 0))->role(),
                  QAccessible::CheckBox);
        key(w, Qt::Key_Space);
        key(w, Qt::Key_Down);
        key(w, Qt::Key_Space);
        answer(w);
      },
      [&](TfTesting& w) {
        key(w, Qt::Key_Tab);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(PanelAt(w, 0))->role(),
                  QAccessible::ListItem);
        key(w, Qt::Key_Space);  // "два" picked up, carried to the end, put down
        key(w, Qt::Key_Down);
        key(w, Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), PanelAt(w, 2));
        key(w, Qt::Key_Space);
        EXPECT_EQ(w.AnswersModel().List().Dragging(), -1);
        answer(w);
      },
      [&](TfTesting& w) {
        test::TypeAtFocus(&w, QStringLiteral("кот"));
        answer(w);
      },
  });
  const std::string log = Cp1251ToUtf8(window_->Engine().LogText());
  EXPECT_NE(log.find(" - [ноль]\r\n - [один]\r\n - [два]"), std::string::npos) << log;
  EXPECT_NE(log.find(" - [Кислород]\r\n - [Азот]"), std::string::npos) << log;
  EXPECT_EQ(window_->Engine().Mark(), 500) << log;
}

// A limit lasts its seconds: the one-second timers start with the wait for
// the answer, so the first tick comes a whole second after the question is
// up. The real timers tell how much of their running second was left when
// the test took over; the wait began after the panels' last slide step and
// before that, so the limit ends between `phase` and `phase + sinceSlide`
// milliseconds plus one second per further tick (driven by name) after it
// began.
TEST_F(TestingWindow, ATimeLimitLastsItsFullSeconds) {
  archive_.questions.resize(2);
  for (const int limit : {1, 3}) {
    SCOPED_TRACE(limit);
    archive_.settings.GlobalTimeLimit = limit;
    struct Lasted {
      qint64 least, most;
    };
    std::vector<Lasted> lasted;
    auto timeOut = [this, limit, &lasted](TfTesting& w) {
      EXPECT_LE(phases_[0], 1000);
      qint64 least = phases_[0];
      for (int tick = 1; tick <= limit + 1 && w.Engine().Outcome() == arNone; ++tick) {
        if (tick > 1) least += 1000;
        QMetaObject::invokeMethod(&w, "tmrLimitTimer");
      }
      EXPECT_EQ(static_cast<int>(w.Engine().Outcome()), static_cast<int>(arQuestTimeOut));
      lasted.push_back({least, least + sinceSlide_});
      // The duration's timer starts with the same wait.
      EXPECT_LE(phases_[1], 1000);
      EXPECT_GE(phases_[1] + sinceSlide_, 1000 - 50) << "tmrGlobalTime";
    };
    Run({timeOut, timeOut});
    ASSERT_EQ(lasted.size(), 2u);
    for (const Lasted& l : lasted) {
      EXPECT_LE(l.least, limit * 1000 + 50) << l.most;
      EXPECT_GE(l.most, limit * 1000 - 50) << l.least;
    }
  }
}

// What went wrong on the screen is in the log: attachments that do not load
// (once each, however often they are shown), and a typed answer of several
// lines keeps them, with CR LF like every other line.
TEST_F(TestingWindow, TheLogTellsWhatHappened) {
  test::TempDir dir;
  const std::string broken = (dir / "broken.png").string();
  test::WriteFileBytes(broken, "no picture in here");
  TTestQuestion pictures =
      Question(qtSingle, "Что на рисунке?", {Answer("рисунок", 10), Answer("текст", 0)});
  pictures.Answers[0].AttachType = atPicture;
  pictures.Answers[0].AttachFile = broken;
  pictures.Answers[0].Attach.ShowInPopup = true;
  pictures.AttachType = atVideo;
  pictures.AttachFile = (dir / "lost.avi").string();
  archive_.questions = {pictures, Question(qtInput, "Кто ловит мышей?", {Answer("кот", 10)})};
  auto field = [](TfTesting& w) {
    return w.AnswersWindow()->findChild<QPlainTextEdit*>("mmInputAnswer");
  };
  Run({
      [](TfTesting& w) {
        // The broken picture pops up too, and fails again.
        QWidget* panel = PanelAt(w, 0);
        const QPoint at = panel->rect().center();
        QEnterEvent enter(at, at, panel->mapToGlobal(QPointF(at)));
        QApplication::sendEvent(panel, &enter);
        QApplication::processEvents();
        EXPECT_TRUE(w.AnswersPopup()->isVisible());
        Click(PanelAt(w, 0));
        ClickOk(w);
      },
      [field](TfTesting& w) {
        test::TypeAtFocus(&w, QStringLiteral("чёрный"));
        QTest::keyClick(field(w), Qt::Key_Return);
        test::TypeAtFocus(&w, QStringLiteral("кот"));
        QTest::keyClick(field(w), Qt::Key_Return, Qt::ControlModifier);
      },
  });
  const std::string log = Cp1251ToUtf8(window_->Engine().LogText());
  auto count = [&log](const std::string& text) {
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Возникла ошибка \"Не удается открыть файл вложения broken.png\"!!!"), 1) << log;
  EXPECT_EQ(count("Возникла ошибка \"Не удается открыть файл вложения lost.avi\"!!!"), 1) << log;
  EXPECT_EQ(count("[чёрный\r\nкот]"), 1) << log;
  EXPECT_EQ(window_->Engine().Mark(), 500) << log;  // both right
}

TEST_F(TestingWindow, RefusesToClose) {
  TfTesting window{TTestingLook{}};
  window.show();
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.geometry(), QRect(0, 0, 1280, 800));
}

// An object whose event handler fails, as a picture that cannot be decoded
// makes a window's handler fail.
class Throwing : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("broken picture");
    return QObject::event(e);
  }
};

TEST_F(TestingWindow, AnExceptionInAnEventHandlerIsLoggedAndTheWindowGoesOn) {
  Throwing target;
  {
    TfTesting window{TTestingLook{}};
    QEvent event(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&target, &event));
    EXPECT_NE(window.Engine().LogText().find(Utf8ToCp1251("Возникла ошибка \"broken picture\"")),
              std::string::npos)
        << Cp1251ToUtf8(window.Engine().LogText());
  }
  // With the window gone the exception is dropped, and the program lives on.
  QEvent event(QEvent::User);
  EXPECT_TRUE(QCoreApplication::sendEvent(&target, &event));
}

}  // namespace
}  // namespace orv
