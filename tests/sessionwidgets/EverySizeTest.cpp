// Every window a test-taker sees, on the screen ORV_TEST_SCREEN names (CTest
// runs this file at 800x600, 1280x800 and 1920x1080): no text cut off, no
// English among the programs' own texts, every button, field and answer
// panel named for a screen reader, and each answer panel's label legible on
// the colour it is drawn on. The pictures stay in the build
// folder for a person to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "model/Cp1251.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/SessionTexts.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "session/widgets/ChooseTestFormUnit.h"
#include "session/widgets/LogFormUnit.h"
#include "session/widgets/LoginFormUnit.h"
#include "session/widgets/ResultFormUnit.h"
#include "session/widgets/RightAnswerFormUnit.h"
#include "session/widgets/TestingFormUnit.h"

namespace orv {
namespace {

using test::TModalScript;
namespace st = session_texts;

// Folder for the saved pictures, fixed at build time by the ORV_SCREENSHOTS_DIR macro.
const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

// Gives a name such as "1280x800" from the primary screen size, used in failure traces and picture
// names so each screen size saves its own files.
QString ScreenName() {
  const QSize s = QGuiApplication::primaryScreen()->size();
  return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// What a screen reader would find without a name: a button, a field or an
// answer panel whose accessible name is empty.
QStringList Unnamed(QWidget* window) {
  // Only widgets visible within the window are checked. Buttons, single- and multi-line text
  // fields and widgets named "APANEL…" count as controls, and a control with no accessibility
  // interface or a name that is only spaces is reported by object name.
  QStringList unnamed;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QPlainTextEdit*>(w) ||
                         w->objectName().startsWith(QLatin1String("APANEL"));
    if (!control) continue;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
    if (!reader || reader->text(QAccessible::Name).trimmed().isEmpty()) unnamed << w->objectName();
  }
  return unnamed;
}

// The trace adds the window name and screen size to every failure below it; all four checks run
// even when an earlier one fails.
void Check(QWidget* w, const QString& name) {
  SCOPED_TRACE(name.toStdString() + " at " + ScreenName().toStdString());
  const QStringList unnamed = Unnamed(w);
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(' ').toStdString();
  EXPECT_TRUE(test::SaveShot(w, kShots, name + QLatin1Char('-') + ScreenName()));
  const QStringList clipped = test::ClippedTexts(w);
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
  const QStringList english = test::EnglishTexts(w);
  EXPECT_TRUE(english.isEmpty()) << english.join('\n').toStdString();
}

// Keeps red, green and blue only; alpha is dropped.
TRgb Rgb(const QColor& c) {
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue())};
}

// The label's colour against the fill as drawn (read inside the outline).
void CheckPanelContrast(const TfrAnswersList* list, const QString& name) {
  int panels = 0;
  // The loop ends at the first index where Panel returns null. Counting panels makes an empty list
  // fail instead of passing with no checks.
  for (int i = 0; QWidget* panel = list->Panel(i); ++i, ++panels) {
    const QColor fill = panel->grab().toImage().pixelColor(3, 3);
    const auto* label = panel->findChild<QLabel*>(QStringLiteral("ALABEL"));
    ASSERT_NE(label, nullptr);
    // The text colour comes from the label's palette, not from drawn pixels, while the fill is
    // sampled from the rendered panel.
    const QColor text = label->palette().color(QPalette::WindowText);
    EXPECT_GE(ContrastRatio(Rgb(fill), Rgb(text)), 4.5)
        << name.toStdString() << " panel " << i << ": " << fill.name().toStdString() << " / "
        << text.name().toStdString();
  }
  EXPECT_GT(panels, 0) << name.toStdString();
}

// Converts UTF-8 to CP1251 and narrows the prior to std::int8_t.
TTestAnswer Answer(const char* text, int prior) {
  TTestAnswer a;
  a.Text = Utf8ToCp1251(text);
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

// The long first and third answers force wrapped text, and the priors 5, 5, -5 and 0 include a
// wrong answer.
std::vector<TTestAnswer> LongAnswers() {
  return {Answer("Кислород, необходимый для дыхания большинства живых организмов на Земле", 5),
          Answer("Азот", 5), Answer("Железо, из которого делают рельсы", -5), Answer("Водород", 0)};
}

TEST(EverySize, TheTestingWindowWithEveryKindOfQuestion) {
  TTestingLook look;
  look.OtherInfoCaption = Utf8ToCp1251("Дополнительно (группа, филиал и др)");
  TfTesting window(look);
  window.show();
  // The testing window is expected to cover the whole primary screen.
  EXPECT_EQ(window.size(), QGuiApplication::primaryScreen()->size());
  TSessionEngine& engine = window.Engine();
  // Very long name and extra-info values test the info panel for cut-off text at each screen size.
  engine.SetTaker({std::string(st::kLoginFIO),
                   Utf8ToCp1251("Константинопольский-Преображенский Александр Вячеславович"),
                   look.OtherInfoCaption,
                   Utf8ToCp1251("11 «Б» класс, филиал на Ленинградском проспекте")});
  engine.ShowTakerInfo();
  engine.SetTimeLimit(90);
  window.Presentation().ShowInfoPanel();
  const struct {
    TQuestType type;
    const char* name;
    std::vector<int> picked;
  } kinds[] = {{qtSingle, "testing-single", {0}},
               {qtMultiple, "testing-multiple", {0, 1}},
               {qtSequence, "testing-sequence", {}},
               {qtInput, "testing-input", {}}};
  for (const auto& kind : kinds) {
    window.AnswersModel().SetAnswers(LongAnswers(), false, kind.type);
    window.Presentation().ShowQuestionAndAnswers();
    // Presses the listed positions, so single and multiple choice are checked with selected
    // panels.
    for (const int position : kind.picked) window.AnswersModel().List().MouseDown(position);
    // The pointer over a panel draws it in the hover colours.
    if (kind.type != qtInput) window.AnswersModel().List().MouseEnter(2);
    // Lets pending layout and paint events run before the window is checked and pictured.
    QApplication::processEvents();
    Check(&window, QString::fromLatin1(kind.name));
    // Typed-answer questions have no answer panels, so the hover and contrast checks are skipped
    // for them.
    if (kind.type != qtInput)
      CheckPanelContrast(window.AnswersWindow()->List(), QString::fromLatin1(kind.name));
    // The answers are hidden again before the next kind is set.
    window.Presentation().HideQuestionAndAnswers();
  }
}

TEST(EverySize, TheInterruptionQuestion) {
  TfTesting window{TTestingLook{}};
  window.show();
  TModalScript script;
  // Show runs the box modally, so it is checked inside the handler, and AnswerMessage closes it so
  // Show can return.
  script.On("QMessageBox", [](QWidget* box) {
    Check(box, QStringLiteral("interrupt"));
    test::AnswerMessage(box);
  });
  window.Messages().Show(std::string(st::kConfirmInterrupt), std::string(st::kCaptionWarning),
                         TMsgIcon::Question, TMsgButtons::OkCancel);
  EXPECT_TRUE(script.Finished());
}

TEST(EverySize, TheRightAnswerWindow) {
  TfRightAnswer right;
  // Filled with half credit and an auto-close count of 5, then shown without running it modally.
  right.Fill(LongAnswers(), 5, qtMultiple, 0.5L);
  right.show();
  QApplication::processEvents();
  Check(&right, QStringLiteral("right-answer"));
  // With no name given, findChild returns the first answer list found in the window.
  CheckPanelContrast(right.findChild<TfrAnswersList*>(), QStringLiteral("right-answer"));
}

TEST(EverySize, TheResultAndLogWindows) {
  TfResult result;
  result.SetTestName(Utf8ToCp1251("География: столицы и крупнейшие города стран мира"));
  result.SetFIO(Utf8ToCp1251("Константинопольский-Преображенский Александр Вячеславович"));
  result.SetOtherInfoCaption(Utf8ToCp1251("Дополнительно (группа, филиал и др)"));
  result.SetOtherInfo(Utf8ToCp1251("11 «Б» класс, филиал на Ленинградском проспекте"));
  result.SetDuration(4000);
  result.SetMark(345);
  result.SetInterrupted(true);
  // The log text uses "\r\n" line breaks, as the engine's log does.
  result.SetLog(Utf8ToCp1251("12:00:00 Начало тестирования\r\n"));
  result.show();
  QApplication::processEvents();
  Check(&result, QStringLiteral("result"));

  TfLog log(Utf8ToCp1251("12:00:00 Начало тестирования\r\n12:00:05 Задан вопрос \"Столица?\"\r\n"));
  log.show();
  QApplication::processEvents();
  Check(&log, QStringLiteral("log"));
}

TEST(EverySize, TheLoginAndTestChoiceWindows) {
  TfLogin login;
  login.SetOtherInfoCaption(Utf8ToCp1251("Дополнительно (группа, филиал и др)"));
  TModalScript script;
  // ExecuteLogin is modal, so the window is checked from the script and then cancelled, which
  // makes ExecuteLogin return false.
  script.On("fLogin", [](QWidget* w) {
    Check(w, QStringLiteral("login"));
    test::Press(w, "btnCancel");
  });
  EXPECT_FALSE(login.ExecuteLogin());

  TfChooseTest choose;
  // One entry has a long name and a comment, the other an empty comment.
  choose.Model().SetEntries(
      {{Utf8ToCp1251("Физика, 9 класс: механика, термодинамика и электричество"),
        {"/tests/phys.ts2", Utf8ToCp1251("Автор: Петров")}},
       {Utf8ToCp1251("История"), {"/tests/hist.ts2", ""}}});
  choose.Reload();
  script.On("fChooseTest", [](QWidget* w) {
    Check(w, QStringLiteral("choose-test"));
    test::Press(w, "btnCancel");
  });
  EXPECT_FALSE(choose.ExecuteChoice());
  EXPECT_TRUE(script.Finished());
}

}  // namespace
}  // namespace orv
