#include <gtest/gtest.h>

#include "SessionFakes.h"
#include "model/Cp1251.h"
#include "session/ResultModel.h"
#include "session/RightAnswerModel.h"
#include "session/SessionTexts.h"

namespace orv {
namespace {

using namespace orv::literals;
namespace t = session_texts;
using test::Answer;

std::vector<std::string> Texts(const std::vector<TTestAnswer>& answers) {
  std::vector<std::string> out;
  for (const auto& a : answers) out.push_back(a.Text);
  return out;
}

TEST(RightAnswer, ContentByKindAndScore) {
  using V = std::vector<std::string>;
  const struct {
    const char* name;
    TQuestType type;
    std::vector<TTestAnswer> answers;
    long double score;
    TRightIcon icon;
    std::string_view status, description;
    V listed;
  } cases[] = {
      {"right",
       qtMultiple,
       {Answer("a", 1)},
       1,
       TRightIcon::Ok,
       t::kStatusRight,
       t::kDescriptionRight,
       {}},
      {"multiple half",
       qtMultiple,
       {Answer("a", 5), Answer("b", -1), Answer("c", 5)},
       0.5L,
       TRightIcon::Warning,
       t::kStatusPartly,
       t::kDescriptionMultiple,
       V{"a", "c"}},
      {"multiple one right",
       qtMultiple,
       {Answer("a", 0), Answer("b", 3)},
       0,
       TRightIcon::Error,
       t::kStatusWrong,
       t::kDescriptionSingle,
       V{"b"}},
      {"single best, first of equals",
       qtSingle,
       {Answer("a", 1), Answer("b", 7), Answer("c", 7)},
       0,
       TRightIcon::Error,
       t::kStatusWrong,
       t::kDescriptionSingle,
       V{"b"}},
      {"single none positive",
       qtSingle,
       {Answer("a", -2), Answer("b", 0)},
       0,
       TRightIcon::Error,
       t::kStatusWrong,
       t::kDescriptionSingle,
       V{"a"}},
      {"sequence, equal keep order",
       qtSequence,
       {Answer("c", 3), Answer("a1", 1), Answer("b", 2), Answer("a2", 1)},
       0,
       TRightIcon::Error,
       t::kStatusWrong,
       t::kDescriptionSequence,
       V{"a1", "a2", "b", "c"}},
  };
  for (const auto& c : cases) {
    const TRightAnswerContent r = BuildRightAnswer(c.answers, 0, c.type, c.score);
    EXPECT_EQ(r.Icon, c.icon) << c.name;
    EXPECT_EQ(r.Status, c.status) << c.name;
    EXPECT_EQ(r.Description, c.description) << c.name;
    EXPECT_EQ(Texts(r.ListAnswers), c.listed) << c.name;
    EXPECT_EQ(r.ShowMain, c.score < 1) << c.name;
    EXPECT_FALSE(r.InputKeys) << c.name;
  }
}

TEST(RightAnswer, TypedKeysListedWithOr) {
  const std::string sep = "\xA6";
  const std::vector<TTestAnswer> answers = {Answer("  cat" + sep + " " + sep + "kitty ", 10),
                                            Answer("dog", -5), Answer("mouse", 1)};
  const TRightAnswerContent r = BuildRightAnswer(answers, 0, qtInput, 0);
  EXPECT_TRUE(r.InputKeys);
  EXPECT_TRUE(r.ListAnswers.empty());
  EXPECT_EQ(r.Description, t::kDescriptionInput);
  const std::string orWord(t::kSynonymSeparator);
  EXPECT_EQ(r.InputText, "\r\n\"cat\"" + orWord + "\"kitty\"\r\n\"mouse\"\r\n");
  EXPECT_EQ(SynonymsLine(""), "");
}

TEST(RightAnswer, AutoCloseCountdown) {
  EXPECT_EQ(BuildRightAnswer({Answer("a", 1)}, 0, qtSingle, 1).AutoCloseText, t::kPressClose);
  EXPECT_EQ(BuildRightAnswer({Answer("a", 1)}, -1, qtSingle, 1).CountdownSeconds, -1);
  const TRightAnswerContent r = BuildRightAnswer({Answer("a", 1)}, 3, qtSingle, 1);
  EXPECT_EQ(r.AutoCloseText, "");
  ASSERT_EQ(r.CountdownSeconds, 3);
  TAutoCloseCountdown countdown(r.CountdownSeconds);
  EXPECT_EQ(countdown.Label(), "");  // empty until the first tick
  EXPECT_FALSE(countdown.Tick());
  EXPECT_EQ(countdown.Label(), "Автоматическое закрытие через 2 сек."_w);
  EXPECT_FALSE(countdown.Tick());
  EXPECT_EQ(countdown.Label(), "Автоматическое закрытие через 1 сек."_w);
  EXPECT_TRUE(countdown.Tick());   // the third tick closes
  EXPECT_FALSE(countdown.Tick());  // and the timer has stopped
}

TEST(Result, MarkUnitWords) {
  const struct {
    std::int64_t mark;
    const char* text;
  } cases[] = {{1, "1 балл"},     {2, "2 балла"},      {5, "5 баллов"},     {11, "11 баллов"},
               {21, "21 балл"},   {112, "112 баллов"}, {345, "345 баллов"}, {0, "0 баллов"},
               {14, "14 баллов"}, {23, "23 балла"},    {101, "101 балл"},   {-1, "-1 балл"}};
  for (const auto& c : cases) EXPECT_EQ(Cp1251ToUtf8(MarkWithUnit(c.mark)), c.text);
}

TEST(Result, Duration) {
  EXPECT_EQ(DurationText(75), "1 мин 15 сек"_w);
  EXPECT_EQ(DurationText(60), "60 сек"_w);
  EXPECT_EQ(DurationText(0), "0 сек"_w);
}

}  // namespace
}  // namespace orv
