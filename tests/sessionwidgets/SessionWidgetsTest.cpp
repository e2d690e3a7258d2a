// The Qt side of the session's views: the event loop the engine waits in,
// its message boxes, and the result and log windows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "model/Cp1251.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtEventLoop.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/SessionTexts.h"
#include "session/widgets/QtMessageBox.h"
#include "session/widgets/ResultFormUnit.h"

namespace orv {
namespace {

using test::TModalScript;
namespace st = session_texts;

// Looks up a label by object name. A missing label records a failure naming it but still returns
// an empty string, so the caller's comparison fails instead of dereferencing null.
QString LabelText(QWidget* w, const char* name) {
  auto* label = w->findChild<QLabel*>(QString::fromLatin1(name));
  EXPECT_NE(label, nullptr) << name;
  return label ? label->text() : QString();
}

// The first wait checks that a condition already true is evaluated exactly once, with no waiting.
TEST(QtEventLoop, WaitsWhileEventsArriveAndReturnsOnceTheConditionHolds) {
  TQtEventLoop loop;
  int calls = 0;
  loop.RunUntil([&] {
    ++calls;
    return true;
  });
  EXPECT_EQ(calls, 1);  // already true: no waiting

  // Three posted events, each a step towards the condition, as clicks and
  // ticks reach a waiting engine.
  int steps = 0;
  // Each zero-interval single shot queues its callback. `steps` reaches 3 only if RunUntil keeps
  // processing events until the third one has run.
  for (int i = 0; i < 3; ++i) QTimer::singleShot(0, [&] { ++steps; });
  loop.RunUntil([&] { return steps == 3; });
  EXPECT_EQ(steps, 3);

  bool painted = false;
  // A queued call on the application object runs only once events are processed. ProcessPending
  // must deliver it with no condition to wait for.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { painted = true; }, Qt::QueuedConnection);
  loop.ProcessPending();
  EXPECT_TRUE(painted);
}

TEST(QtMessageBox, OkAndCancelAnswerTheEngine) {
  const struct {
    TMsgButtons buttons;
    QMessageBox::StandardButton press;
    bool result;
  } cases[] = {
      {TMsgButtons::OkCancel, QMessageBox::Ok, true},
      {TMsgButtons::OkCancel, QMessageBox::Cancel, false},
      {TMsgButtons::Ok, QMessageBox::Ok, true},
  };
  // For each case the script answers the box when it appears. It checks the Question icon, expects
  // one button for Ok and two for OkCancel, and clicks the case's button. Show must return true
  // for Ok and false for Cancel.
  for (const auto& c : cases) {
    TModalScript script;
    QString seen;
    script.On("QMessageBox", [&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      seen = test::MessageText(w);
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      EXPECT_EQ(box->buttons().size(), c.buttons == TMsgButtons::Ok ? 1 : 2);
      box->button(c.press)->click();
    });
    TQtMessageBox messages;
    EXPECT_EQ(messages.Show(std::string(st::kConfirmInterrupt), std::string(st::kCaptionWarning),
                            TMsgIcon::Question, c.buttons),
              c.result);
    // The seen text has the caption first, then the message, joined by " | ".
    EXPECT_EQ(seen, ToQt(st::kCaptionWarning) + " | " + ToQt(st::kConfirmInterrupt));
    EXPECT_TRUE(script.Finished());
  }
  // Esc cancels a confirmation.
  TModalScript script;
  // Escape on an Ok/Cancel box makes Show return false, as Cancel does.
  script.On("QMessageBox", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_FALSE(TQtMessageBox().Show("x", "y", TMsgIcon::Question, TMsgButtons::OkCancel));
}

class ResultWindow : public ::testing::Test {
 protected:
  // Every value is passed in as Cp1251, and the checks expect it back on the labels as Unicode
  // text.
  void Fill(bool interrupted) {
    result_.SetTestName(Utf8ToCp1251("География: столицы мира"));
    result_.SetFIO(Utf8ToCp1251("Иванова Мария Петровна"));
    result_.SetOtherInfoCaption(Utf8ToCp1251("Дополнительно (группа, филиал и др)"));
    result_.SetOtherInfo(Utf8ToCp1251("10 \"Б\" класс"));
    // 75 seconds is expected as "1 мин 15 сек". The 60-second case below shows an exact minute
    // stays in seconds.
    result_.SetDuration(75);
    result_.SetMark(345);
    result_.SetInterrupted(interrupted);
    // The stored log uses CR LF line ends; the log window is expected to show plain LF.
    result_.SetLog(
        Utf8ToCp1251("12:00:01 Начало тестирования\r\n12:01:16 Тест прерван пользователем\r\n"));
  }
  TfResult result_;
};

TEST_F(ResultWindow, ShowsTheAttemptWithMarkAndDurationWords) {
  Fill(true);
  EXPECT_EQ(LabelText(&result_, "lbTestName"), QStringLiteral("География: столицы мира"));
  EXPECT_EQ(LabelText(&result_, "lbFIO"), QStringLiteral("Иванова Мария Петровна"));
  EXPECT_EQ(LabelText(&result_, "lbOtherInfo_"),
            QStringLiteral("Дополнительно (группа, филиал и др)"));
  EXPECT_EQ(LabelText(&result_, "lbOtherInfo"), QStringLiteral("10 \"Б\" класс"));
  EXPECT_EQ(LabelText(&result_, "lbTimeOfTest"), QStringLiteral("1 мин 15 сек"));
  EXPECT_EQ(LabelText(&result_, "lbMark"), QStringLiteral("345 баллов"));
  EXPECT_FALSE(result_.findChild<QLabel*>("lbTestInterrupted")->isHidden());
  result_.SetInterrupted(false);
  EXPECT_TRUE(result_.findChild<QLabel*>("lbTestInterrupted")->isHidden());
  const struct {
    int mark;
    const char* text;
  } marks[] = {{1, "1 балл"},   {2, "2 балла"},      {5, "5 баллов"},    {11, "11 баллов"},
               {21, "21 балл"}, {112, "112 баллов"}, {345, "345 баллов"}};
  for (const auto& m : marks) {
    result_.SetMark(m.mark);
    EXPECT_EQ(LabelText(&result_, "lbMark"), QString::fromUtf8(m.text));
  }
  result_.SetDuration(60);
  EXPECT_EQ(LabelText(&result_, "lbTimeOfTest"), QStringLiteral("60 сек"));
}

TEST_F(ResultWindow, EnterTriesAgainWhileEscapeButtonAndClosingLeave) {
  Fill(false);
  const struct {
    const char* what;
    std::function<void(QWidget*)> act;
    bool again;
  } cases[] = {
      {"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, true},
      {"button again", [](QWidget* w) { test::Press(w, "btnStartNewTest"); }, true},
      {"Esc", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
      {"button leave", [](QWidget* w) { test::Press(w, "btnCloseProgram"); }, false},
      {"title bar", [](QWidget* w) { w->close(); }, false},
  };
  // AskAgain shows the result window modally and returns whether a new attempt is wanted. Enter
  // and btnStartNewTest give true; Esc, btnCloseProgram and closing the window give false.
  // Finished confirms the scripted action actually ran.
  for (const auto& c : cases) {
    TModalScript script;
    script.On("fResult", c.act);
    EXPECT_EQ(result_.AskAgain(), c.again) << c.what;
    EXPECT_TRUE(script.Finished()) << c.what;
  }
}

TEST_F(ResultWindow, TheLogLinkShowsTheLogAndReturns) {
  Fill(true);
  QString shown;
  TModalScript script;
  // The handlers are listed in the order the windows are expected: the result window, then the log
  // over it, then the result window again. Emitting linkActivated with "#" opens the log as a
  // click on the link would.
  script.On("fResult", [](QWidget* w) {
    auto* link = w->findChild<QLabel*>("lbLog");
    ASSERT_NE(link, nullptr);
    emit link->linkActivated(QStringLiteral("#"));
  });
  script.On("fLog", [&](QWidget* w) {
    // The log window must be read-only and titled with kLogCaption; its text is kept for the check
    // after AskAgain returns.
    EXPECT_EQ(w->windowTitle(), ToQt(st::kLogCaption));
    auto* memo = w->findChild<QPlainTextEdit*>("mmMain");
    EXPECT_TRUE(memo->isReadOnly());
    shown = memo->toPlainText();
    test::Press(w, "btnClose");
  });
  script.On("fResult", [](QWidget* w) { test::Press(w, "btnCloseProgram"); });
  // The final result window is left with btnCloseProgram, so AskAgain returns false.
  EXPECT_FALSE(result_.AskAgain());
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(shown,
            QStringLiteral("12:00:01 Начало тестирования\n12:01:16 Тест прерван пользователем\n"));
}

TEST_F(ResultWindow, RendersWithoutClippedTexts) {
  Fill(true);
  TModalScript script;
  // The result window is saved as a screenshot and must clip no text. The link then opens the log,
  // which is saved and closed before the result window is left.
  script.On("fResult", [](QWidget* w) {
    EXPECT_TRUE(test::SaveShot(w, QStringLiteral(ORV_SCREENSHOTS_DIR), QStringLiteral("result")));
    EXPECT_TRUE(test::ClippedTexts(w).isEmpty()) << test::ClippedTexts(w).join('\n').toStdString();
    emit w->findChild<QLabel*>("lbLog")->linkActivated(QStringLiteral("#"));
  });
  script.On("fLog", [](QWidget* w) {
    EXPECT_TRUE(test::SaveShot(w, QStringLiteral(ORV_SCREENSHOTS_DIR), QStringLiteral("log")));
    test::Press(w, "btnClose");
  });
  script.On("fResult", [](QWidget* w) { test::Press(w, "btnCloseProgram"); });
  result_.AskAgain();
  EXPECT_TRUE(script.Finished());
}

}  // namespace
}  // namespace orv
