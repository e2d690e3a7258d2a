// The answer list frame (colours, geometry, clicks and drags per mode) and
// the right-answer window (icons, texts, locked list, auto-close).

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "model/Cp1251.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/SessionTexts.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "session/widgets/RightAnswerFormUnit.h"

namespace orv {
namespace {

using test::TModalScript;
namespace st = session_texts;

// Folder for the saved pictures, fixed at build time by the ORV_SCREENSHOTS_DIR macro.
const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

// Renders the panel now and reads a single pixel three pixels in from its right edge at half
// height, taken as the panel's fill colour.
QColor PanelFill(QWidget* panel) {
  const QImage image = panel->grab().toImage();
  return image.pixelColor(image.width() - 3, image.height() / 2);
}

class AnswersFrame : public ::testing::Test {
 protected:
  // Clears the list and sets the mode before adding, so calling Build twice in one test starts
  // from an empty list. Texts are converted to CP1251, the encoding the list model stores.
  void Build(TListMode mode, const std::vector<std::pair<const char*, int>>& answers) {
    list_.ClearAnswers();
    list_.SetMode(mode);
    for (const auto& [text, prior] : answers)
      list_.AddAnswer(Utf8ToCp1251(text), atNone, prior, {}, std::string(kNoAttachFile));
    frame_.SetList(&list_);
    frame_.resize(600, 400);
    frame_.show();
  }
  TAnswersListModel list_;
  TfrAnswersList frame_;
};

TEST_F(AnswersFrame, PanelsAreStackedWithTheirGapsAndNames) {
  Build(lmSingle, {{"Москва", 10},
                   {"Санкт-Петербург", 0},
                   {"Очень длинный ответ, который не помещается в одну строку и переносится на "
                    "следующую строку по словам, как положено в списке ответов",
                    0}});
  // Panels start 10 px down, sit 10 px from the left and are 580 px wide in the 600 px frame, with
  // 10 px after each. Example: heights 40, 40 and 80 give tops 10, 60 and 110, and a content
  // height of 200, which includes the last gap.
  int top = 10;
  for (int i = 0; i < 3; ++i) {
    QWidget* panel = frame_.Panel(i);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), QStringLiteral("APANEL%1").arg(i));
    EXPECT_EQ(panel->geometry().left(), 10);
    EXPECT_EQ(panel->geometry().top(), top);
    EXPECT_EQ(panel->width(), 580);
    EXPECT_GE(panel->height(), 40);
    top += panel->height() + 10;
  }
  EXPECT_GT(frame_.Panel(2)->height(), frame_.Panel(0)->height());  // wrapped text
  EXPECT_EQ(frame_.ContentHeight(), top);
  EXPECT_TRUE(test::ClippedTexts(&frame_).isEmpty())
      << test::ClippedTexts(&frame_).join('\n').toStdString();
  // Clearing the attached list drops the content height to 0 without calling SetList again.
  list_.ClearAnswers();
  EXPECT_EQ(frame_.ContentHeight(), 0);
}

TEST_F(AnswersFrame, ColoursFollowHoverAndSelectionInEachMode) {
  const QColor idle(240, 240, 240);
  const struct {
    TListMode mode;
    QColor hover, selected;
  } cases[] = {
      {lmSingle, QColor(255, 207, 207), QColor(255, 0, 0)},
      {lmMultiple, QColor(207, 207, 255), QColor(0, 0, 255)},
      {lmSequence, QColor(255, 255, 207), QColor(255, 255, 0)},
  };
  for (const auto& c : cases) {
    Build(c.mode, {{"A", 1}, {"B", 2}});
    QWidget* a = frame_.Panel(0);
    EXPECT_EQ(PanelFill(a), idle) << c.mode;
    // The enter event is sent straight to the panel, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(a, &enter);
    EXPECT_EQ(PanelFill(frame_.Panel(0)), c.hover) << c.mode;
    QTest::mousePress(frame_.Panel(0), Qt::LeftButton);
    EXPECT_EQ(PanelFill(frame_.Panel(0)), c.selected) << c.mode;
    QTest::mouseRelease(frame_.Panel(0), Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(frame_.Panel(0), &leave);
    // A drag that ends on its own panel leaves it unselected; a click keeps it.
    EXPECT_EQ(PanelFill(frame_.Panel(0)), c.mode == lmSequence ? idle : c.selected) << c.mode;
  }
}

TEST_F(AnswersFrame, ClicksSelectOneOrToggleSeveral) {
  Build(lmSingle, {{"A", 1}, {"B", 2}, {"C", 3}});
  // In single mode the second click moves the selection; in multiple mode clicking panel 0 twice
  // toggles it off again while panel 2 stays selected.
  QTest::mouseClick(frame_.Panel(0), Qt::LeftButton);
  QTest::mouseClick(frame_.Panel(2), Qt::LeftButton);
  EXPECT_FALSE(list_.Panels()[0].Selected);
  EXPECT_TRUE(list_.Panels()[2].Selected);

  Build(lmMultiple, {{"A", 1}, {"B", 2}, {"C", 3}});
  QTest::mouseClick(frame_.Panel(0), Qt::LeftButton);
  QTest::mouseClick(frame_.Panel(2), Qt::LeftButton);
  QTest::mouseClick(frame_.Panel(0), Qt::LeftButton);
  EXPECT_FALSE(list_.Panels()[0].Selected);
  EXPECT_TRUE(list_.Panels()[2].Selected);
}

TEST_F(AnswersFrame, DraggingAPanelOntoAnotherMovesIt) {
  Build(lmSequence, {{"первый", 0}, {"второй", 1}, {"третий", 2}});
  // The press on the first panel and the release over the third, the mouse
  // grab holding the first panel as a real drag does.
  QTest::mousePress(frame_.Panel(0), Qt::LeftButton, {}, QPoint(20, 10));
  // Panel 2's centre minus panel 0's top-left corner is the point over the third panel in panel
  // 0's own coordinates, since both panels share one parent.
  const QPoint overThird = frame_.Panel(2)->geometry().center() - frame_.Panel(0)->pos();
  QTest::mouseRelease(frame_.Panel(0), Qt::LeftButton, {}, overThird);
  ASSERT_EQ(list_.Count(), 3);
  EXPECT_EQ(list_.Panels()[0].Text, Utf8ToCp1251("второй"));
  EXPECT_EQ(list_.Panels()[1].Text, Utf8ToCp1251("третий"));
  EXPECT_EQ(list_.Panels()[2].Text, Utf8ToCp1251("первый"));
  // The model holds CP1251 text, while the label on the panel now in the last place shows the
  // moved answer as a Qt string.
  EXPECT_EQ(frame_.Panel(2)->findChild<QLabel*>("ALABEL")->text(), QStringLiteral("первый"));
  // After the release no drag is in progress, and the moved panel is drawn in the idle colour.
  EXPECT_EQ(list_.Dragging(), -1);
  EXPECT_EQ(PanelFill(frame_.Panel(2)), QColor(240, 240, 240));
  EXPECT_EQ(list_.ListScore(), 0.0L);  // 1, 2, 0 is out of order
}

TEST_F(AnswersFrame, FormulasAndOleObjectsAreNeutralBoxesNamingTheirKind) {
  list_.ClearAnswers();
  list_.SetMode(lmSingle);
  TAttachParams params;
  params.Width = 300;
  params.Height = 150;
  // The files do not exist, yet the formula answer and the picture answer are both expected to get
  // an "AOLE" box.
  list_.AddAnswer("E = mc2", atFormula, 1, params, "/nonexistent/EQ.ole");
  list_.AddAnswer("", atPicture, 0, {}, "/nonexistent/picture.emf");
  frame_.SetList(&list_);
  frame_.resize(700, 400);
  frame_.show();
  QWidget* box = frame_.Panel(0)->findChild<QWidget*>("AOLE");
  ASSERT_NE(box, nullptr);
  // Compares width/height with 300/150 by cross-multiplying, avoiding integer division; a 280 by
  // 140 box passes because 280 * 150 and 140 * 300 are both 42000.
  EXPECT_EQ(box->width() * 150, box->height() * 300);  // the stored proportions
  ASSERT_NE(frame_.Panel(1)->findChild<QWidget*>("AOLE"), nullptr);
  EXPECT_TRUE(test::SaveShot(&frame_, kShots, QStringLiteral("answers-neutral")));
}

// Converts each UTF-8 text to CP1251 and narrows the prior to std::int8_t.
std::vector<TTestAnswer> Answers(const std::vector<std::pair<const char*, int>>& list) {
  std::vector<TTestAnswer> answers;
  for (const auto& [text, prior] : list) {
    TTestAnswer a;
    a.Text = Utf8ToCp1251(text);
    a.Prior = static_cast<std::int8_t>(prior);
    answers.push_back(a);
  }
  return answers;
}

// Uses isHidden rather than isVisible, so the check works before the window itself is shown.
bool Shown(QWidget* w, const char* name) {
  return !w->findChild<QWidget*>(name)->isHidden();
}

TEST(RightAnswer, HalfRightMultipleListsEveryRightVariantWithAWarning) {
  TfRightAnswer window;
  // Half credit on a multiple-choice question gives the warning icon and the partial status.
  window.Fill(Answers({{"Кислород", 5}, {"Золото", -5}, {"Азот", 5}}), 0, qtMultiple, 0.5L);
  EXPECT_TRUE(Shown(&window, "imgWarning"));
  EXPECT_FALSE(Shown(&window, "imgOk") || Shown(&window, "imgError"));
  EXPECT_EQ(window.findChild<QLabel*>("lbAnswersStatus")->text(), ToQt(st::kStatusPartly));
  EXPECT_EQ(window.findChild<QLabel*>("lbAnswerDescription")->text(),
            ToQt(st::kDescriptionMultiple));
  auto* frame = window.findChild<TfrAnswersList*>("frAnswersList");
  ASSERT_NE(frame, nullptr);
  // Only the two answers with prior 5 appear, in their original order: "Азот" is the second panel
  // and no third panel exists.
  EXPECT_EQ(frame->findChild<QWidget*>("APANEL1")->findChild<QLabel*>("ALABEL")->text(),
            QStringLiteral("Азот"));
  EXPECT_EQ(frame->findChild<QWidget*>("APANEL2"), nullptr);
  // Locked: a click selects nothing.
  QTest::mouseClick(frame->Panel(0), Qt::LeftButton);
  EXPECT_EQ(PanelFill(frame->Panel(0)), QColor(240, 240, 240));
  // With autoClose 0 the label asks the taker to close the window.
  EXPECT_EQ(window.findChild<QLabel*>("lbAutoClose")->text(), ToQt(st::kPressClose));
  window.show();
  EXPECT_TRUE(test::ClippedTexts(&window).isEmpty())
      << test::ClippedTexts(&window).join('\n').toStdString();
  EXPECT_TRUE(test::SaveShot(&window, kShots, QStringLiteral("right-answer")));
}

TEST(RightAnswer, RightAnswersHideTheListAndTypedKeysAreListed) {
  TfRightAnswer window;
  // A full score hides the answer list completely.
  window.Fill(Answers({{"A", 1}}), 0, qtSingle, 1.0L);
  EXPECT_TRUE(Shown(&window, "imgOk"));
  EXPECT_FALSE(Shown(&window, "pnlMain"));
  EXPECT_EQ(window.findChild<QLabel*>("lbAnswersStatus")->text(), ToQt(st::kStatusRight));

  std::vector<TTestAnswer> keys = Answers({{"кот", 10}, {"пёс", -10}});
  // The byte appended here joins a second key, "кошка", to the first answer's text; the label
  // below lists both keys.
  keys[0].Text += '\xA6';
  keys[0].Text += Utf8ToCp1251("кошка");
  window.Fill(keys, 0, qtInput, 0.0L);
  EXPECT_TRUE(Shown(&window, "imgError"));
  EXPECT_TRUE(Shown(&window, "pnlMain"));
  auto* area = window.findChild<QScrollArea*>("pnlMain");
  // For typed answers the scroll area holds a label instead of an answer list, and the
  // negative-prior key "пёс" is not listed.
  EXPECT_EQ(area->widget()->objectName(), QStringLiteral("lbInputAnswers"));
  EXPECT_EQ(window.findChild<QLabel*>("lbInputAnswers")->text(),
            QStringLiteral("\"кот\" или \"кошка\""));
  window.show();
  EXPECT_TRUE(test::SaveShot(&window, kShots, QStringLiteral("right-answer-typed")));
}

TEST(RightAnswer, ClosesItselfAtTheThirdTickOfAThreeSecondCount) {
  TfRightAnswer window;
  QStringList labels;
  TModalScript script;
  // ShowRightAnswer runs the window modally, so the checks run inside this handler while the
  // window is open.
  script.On("fRightAnswer", [&](QWidget* w) {
    auto* timer = w->findChild<QTimer*>("tmrBackCounter");
    ASSERT_TRUE(timer && timer->isActive() && timer->interval() == 1000);
    timer->stop();  // the test ticks it
    auto* label = w->findChild<QLabel*>("lbAutoClose");
    labels << label->text();
    // Each invoked slot call is one tick of the three-second count. The label starts empty, shows
    // 2 after the first tick and 1 after the second; the third tick closes the window, so no third
    // text is collected.
    for (int tick = 0; tick < 3 && w->isVisible(); ++tick) {
      QMetaObject::invokeMethod(w, "tmrBackCounterTimer");
      if (w->isVisible()) labels << label->text();
    }
    EXPECT_FALSE(w->isVisible());
  });
  window.ShowRightAnswer(Answers({{"A", 1}, {"B", 0}}), 3, qtSingle, 0.0L);
  // Finished shows the handler actually ran before ShowRightAnswer returned.
  EXPECT_TRUE(script.Finished());
  const QString format = ToQt(st::kAutoCloseFormat);
  EXPECT_EQ(labels, QStringList({QString(), QString(format).replace("%d", "2"),
                                 QString(format).replace("%d", "1")}));
}

TEST(RightAnswer, EnterAndEscapeClose) {
  TfRightAnswer window;
  // The same window is reused; each key gets its own script, and no unexpected window may appear.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    TModalScript script;
    script.On("fRightAnswer", [key](QWidget* w) { QTest::keyClick(w, key); });
    window.ShowRightAnswer(Answers({{"A", 1}, {"B", 0}}), 0, qtSingle, 0.0L);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty());
  }
}

TEST(AnswersWindow, OneChoiceNeedsASelectionBeforeOk) {
  TAnswersModel model;
  TfAnswers window(model);
  int answered = 0;
  model.SetOnOk([&] { ++answered; });
  window.resize(620, 400);
  window.show();
  model.SetAnswers(Answers({{"Париж", 10}, {"Лион", 5}, {"Марсель", 0}}), false, qtSingle);
  auto* ok = window.findChild<QPushButton*>("btnOk");
  // A single-choice question shows the first hint and keeps OK disabled; a click on the disabled
  // button must not reach the OK callback.
  EXPECT_EQ(window.findChild<QLabel*>("lbHint")->text(), ToQt(st::kHints[0]));
  EXPECT_FALSE(ok->isEnabled());
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(answered, 0);
  QTest::mouseClick(window.List()->Panel(1), Qt::LeftButton);
  EXPECT_TRUE(ok->isEnabled());
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(answered, 1);
  // The test expects 0.5 for the answer with prior 5 when the best prior is 10.
  EXPECT_EQ(model.Score(), 0.5L);
  EXPECT_TRUE(test::ClippedTexts(&window).isEmpty())
      << test::ClippedTexts(&window).join('\n').toStdString();
  EXPECT_TRUE(test::SaveShot(&window, kShots, QStringLiteral("answers-single")));
}

TEST(AnswersWindow, TypedAnswersGoWithCtrlEnterAndEnterBreaksTheLine) {
  TAnswersModel model;
  TfAnswers window(model);
  int answered = 0;
  model.SetOnOk([&] { ++answered; });
  window.resize(620, 400);
  window.show();
  model.SetAnswers(Answers({{"кот", 10}, {"пёс", -10}}), false, qtInput);
  auto* field = window.findChild<QPlainTextEdit*>("mmInputAnswer");
  // A typed-answer question shows the text field, hides the scroll bar, uses the fourth hint and
  // enables OK without any selection.
  EXPECT_TRUE(field->isVisible());
  EXPECT_FALSE(window.findChild<QScrollBar*>("scbVert")->isVisible());
  EXPECT_EQ(window.findChild<QLabel*>("lbHint")->text(), ToQt(st::kHints[3]));
  EXPECT_TRUE(window.findChild<QPushButton*>("btnOk")->isEnabled());
  EXPECT_EQ(window.ContentHeight(), 100);
  // Latin keys are typed and cleared first; the Cyrillic text then arrives as key events with
  // Key_unknown carrying each character.
  QTest::keyClicks(field, "CAT");
  field->clear();
  for (QChar c : QStringLiteral("Кот"))
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
  // A plain Return adds a line break and does not answer; only Ctrl+Return calls OK.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(answered, 0);
  QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(model.InputText(), Utf8ToCp1251("Кот\r\n"));  // the log's line breaks
  // The field itself keeps the Qt line break "\n", while the model converts it to "\r\n".
  EXPECT_EQ(field->toPlainText(), QStringLiteral("Кот\n"));
  EXPECT_EQ(model.Score(), 1.0L);
  // The next question empties the field.
  model.SetAnswers(Answers({{"A", 1}}), false, qtInput);
  EXPECT_TRUE(field->toPlainText().isEmpty());
}

TEST(AnswersWindow, ManyAnswersScrollByTheBarTheArrowsAndTheWheel) {
  TAnswersModel model;
  TfAnswers window(model);
  window.resize(620, 300);
  window.show();
  std::vector<std::pair<const char*, int>> many;
  // Twelve answers do not fit in the 300 px window, so the model enables its scroll bar and the
  // widget's page step follows the model's page size.
  for (int i = 0; i < 12; ++i) many.push_back({"Вариант ответа", i});
  model.SetAnswers(Answers(many), false, qtSequence);
  auto* bar = window.findChild<QScrollBar*>("scbVert");
  ASSERT_TRUE(model.ScrollBar().Enabled);
  EXPECT_TRUE(bar->isEnabled());
  EXPECT_EQ(bar->pageStep(), model.ScrollBar().PageSize);
  QWidget* inner = window.List()->findChild<QWidget*>("pnlInner");
  // Moving the widget bar updates the model's position, and the inner panel moves up to the
  // model's ContentTop, above the visible area.
  bar->setValue(20);
  EXPECT_EQ(model.ScrollBar().Position, 20);
  EXPECT_EQ(inner->y(), model.ContentTop());
  EXPECT_LT(inner->y(), 0);
  model.ScrollStep(true);  // the testing window's Up arrow
  EXPECT_EQ(bar->value(), 18);
  // From 18, one wheel notch of -1 moves the bar to 28, ten further down, and the inner panel
  // follows again.
  model.Wheel(-1);
  EXPECT_EQ(bar->value(), 28);
  EXPECT_EQ(inner->y(), model.ContentTop());
}

}  // namespace
}  // namespace orv
