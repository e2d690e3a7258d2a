// The slides of the testing window: panels come in and go out in
// AnimateSpeed steps of the 10 ms timer (half-speed slides in half of them).

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QTimer>

#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/TestingFormUnit.h"

namespace orv {
namespace {

TEST(Slides, EachSlideTakesItsStepsAndEndsOnTheTarget) {
  struct Case {
    int speed, steps, half;
  };
  for (const Case c : {Case{20, 20, 10}, Case{1, 1, 1}, Case{0, 1, 1}, Case{3, 3, 1}}) {
    TTestingLook look;
    look.AnimateSpeed = static_cast<std::uint8_t>(c.speed);
    TfTesting window(look);
    window.show();
    EXPECT_EQ(window.findChild<QTimer*>("tmrAnimation")->interval(), 10);
    EXPECT_EQ(window.Steps(), c.steps);
    EXPECT_EQ(window.HalfSteps(), c.half);

    auto* info = window.findChild<QGroupBox*>("gbxInfo");
    window.Presentation().ShowInfoPanel();
    EXPECT_EQ(window.SlideTicks(), c.steps) << c.speed;
    EXPECT_EQ(info->geometry().bottom(), window.height() - 1);

    // The question panel at full speed, the answers at half speed.
    int before = window.SlideTicks();
    window.Presentation().ShowQuestionAndAnswers();
    EXPECT_EQ(window.SlideTicks() - before, c.steps + c.half) << c.speed;
    QWidget* question = window.findChild<QWidget*>("pnlQuestion");
    EXPECT_EQ(question->x(), 10);
    EXPECT_EQ(window.AnswersWindow()->geometry().right(), window.width() - 10 - 1);

    before = window.SlideTicks();
    window.Presentation().HideQuestionAndAnswers();
    EXPECT_EQ(window.SlideTicks() - before, 2 * c.steps) << c.speed;
    EXPECT_EQ(question->x(), -question->width());
    EXPECT_FALSE(question->isVisible());
    EXPECT_FALSE(window.AnswersWindow()->isVisible());

    window.Presentation().HideInfoPanel();
    EXPECT_EQ(info->y(), window.height());
    EXPECT_FALSE(info->isVisible());
  }
}

}  // namespace
}  // namespace orv
