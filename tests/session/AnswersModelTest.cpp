#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "SessionFakes.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "session/AnswersModel.h"
#include "session/SessionTexts.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::Answer;

std::vector<TTestAnswer> Answers(std::vector<int> priors) {
  std::vector<TTestAnswer> out;
  for (std::size_t i = 0; i < priors.size(); ++i)
    out.push_back(Answer("A" + std::to_string(i), priors[i]));
  return out;
}

// Selects the panels showing the stored answers with these indexes.
void SelectStored(TAnswersModel& m, std::vector<int> stored) {
  for (int s : stored)
    for (const TAnswerPanel& p : m.List().Panels())
      if (p.Text == "A" + std::to_string(s)) m.List().MouseDown(p.Position);
}

TEST(Judging, ChoiceModesByTable) {
  const struct {
    TQuestType type;
    std::vector<int> priors;
    std::vector<int> chosen;
    long double score;
  } cases[] = {
      {qtSingle, {10, 5, 0}, {1}, 0.5L},
      {qtSingle, {10, 5, 0}, {0}, 1.0L},
      {qtSingle, {10, 5, 0}, {2}, 0.0L},
      {qtSingle, {10, -5}, {1}, 0.0L},    // a negative share is cut to 0
      {qtSingle, {0, -3, 0}, {1}, 1.0L},  // no positive answer: any choice is right
      {qtSingle, {10, 5}, {}, 0.0L},
      {qtSingle, {10, 5}, {1, 0}, 1.0L},  // one choice: the last click counts
      {qtMultiple, {10, 5, -5}, {0, 2}, 5.0L / 15.0L},
      {qtMultiple, {10, 5, -5}, {2}, 0.0L},
      {qtMultiple, {10, 5, -5}, {0, 1}, 1.0L},
      {qtMultiple, {0, -1}, {1}, 1.0L},      // nothing positive to find
      {qtMultiple, {10, 5}, {0, 0}, 0.0L},   // clicking twice takes it off again
      {qtMultiple, {-128, 127}, {1}, 1.0L},  // the full signed byte range
  };
  for (const auto& c : cases) {
    TAnswersModel m;
    m.SetAnswers(Answers(c.priors), false, c.type);
    SelectStored(m, c.chosen);
    EXPECT_NEAR(static_cast<double>(m.Score()), static_cast<double>(c.score), 1e-12)
        << "type " << int(c.type) << " chosen " << c.chosen.size();
  }
}

TEST(Judging, SequenceByDisplayedOrder) {
  const struct {
    std::vector<int> displayed;  // priors top to bottom
    long double score;
  } cases[] = {
      {{0, 1, 2}, 1}, {{0, 2, 1}, 0}, {{1, 1, 2}, 1},  {{2, 1, 1}, 0},
      {{5}, 1},       {{}, 1},        {{-3, 0, 3}, 1},
  };
  for (const auto& c : cases) {
    TAnswersModel m;
    m.SetAnswers(Answers(c.displayed), false, qtSequence);
    EXPECT_EQ(m.Score(), c.score) << testing::PrintToString(c.displayed);
  }
  // Dragging the last panel onto the first puts the list in order.
  TAnswersModel m;
  m.SetAnswers(Answers({1, 2, 0}), false, qtSequence);
  EXPECT_EQ(m.Score(), 0);
  m.List().MouseDown(2);
  EXPECT_TRUE(m.List().Panels()[2].Selected);  // drawn yellow while dragged
  m.List().DropOn(0);
  EXPECT_EQ(m.Score(), 1);
  EXPECT_FALSE(m.List().AnySelected());
  EXPECT_EQ(m.AnswerText(), " - [A2]\r\n - [A0]\r\n - [A1]");
}

TEST(Judging, TypedAnswerAgainstKeys) {
  const std::string cat = "cat", dog = "dog";
  const struct {
    std::vector<std::pair<std::string, int>> keys;
    std::string typed;
    long double score;
  } cases[] = {
      {{{cat, 10}, {dog, -10}}, "CAT", 1},
      {{{cat, 10}, {dog, -10}}, "cat dog", 0},
      {{{cat, 10}, {dog, -10}}, "", 0},
      {{{cat, 10}, {dog, 10}}, "a dog", 0.5L},
      {{{"кот|cat", 10}}, "Большой КОТ", 1},  // synonyms, Cyrillic case folding
      {{{"  | ", 10}}, "", 0},                // a blank synonym matches nothing
      {{{"  | ", 10}, {cat, 10}}, "cat", 0.5L},
      {{{cat, 0}}, "anything", 1},     // nothing to find
      {{{cat, 10}}, "the\r\ncat", 1},  // a line break separates words
      {{{cat, 10}}, "\r\ncat\r\n", 1},
      {{{cat, 10}}, "concatenate", 0},  // a synonym starts at a word boundary
  };
  for (const auto& c : cases) {
    std::vector<TTestAnswer> answers;
    for (const auto& [key, prior] : c.keys) {
      std::string k = Utf8ToCp1251(key);
      std::replace(k.begin(), k.end(), '|', '\xA6');  // the synonym separator
      answers.push_back(Answer(k, prior));
    }
    TAnswersModel m;
    m.SetAnswers(answers, true, qtInput);
    EXPECT_TRUE(m.List().Panels().empty());
    ASSERT_EQ(m.SavedAnswers().size(), c.keys.size());
    m.SetInputText(Utf8ToCp1251(c.typed));
    EXPECT_NEAR(double(m.Score()), double(c.score), 1e-12) << c.typed;
    EXPECT_EQ(m.AnswerText(), "[" + Utf8ToCp1251(c.typed) + "]");
  }
}

TEST(AnswersList, LogTextOfChosenAnswersAndSpaces) {
  TAnswersModel m;
  m.SetAnswers({Answer("A", 1), Answer("x  y   z ", 0), Answer("B", 1)}, false, qtMultiple);
  EXPECT_EQ(m.AnswerText(), "");
  m.List().MouseDown(2);
  m.List().MouseDown(0);
  EXPECT_EQ(m.AnswerText(), " - [A]\r\n - [B]");  // display order, no CR LF at the end
  m.List().MouseDown(1);
  EXPECT_EQ(m.List().Panels()[1].Text, "x y z");  // shown and logged with single spaces
  EXPECT_EQ(m.AnswerText(), " - [A]\r\n - [x y z]\r\n - [B]");
}

TEST(AnswersList, MovePanelKeepsNamesEqualToPositions) {
  const struct {
    int from, to;
    std::string order;
  } cases[] = {{0, 3, "1230"}, {3, 0, "3012"}, {1, 2, "0213"},
               {2, 2, "0123"}, {0, 9, "0123"}, {-1, 0, "0123"}};
  for (const auto& c : cases) {
    TAnswersListModel list;
    list.SetMode(lmSequence);
    for (int i = 0; i < 4; ++i) list.AddAnswer(std::to_string(i), atNone, i, {}, "");
    list.MovePanel(c.from, c.to);
    std::string order;
    for (std::size_t i = 0; i < list.Panels().size(); ++i) {
      const TAnswerPanel& p = list.Panels()[i];
      order += p.Text;
      EXPECT_EQ(p.Position, int(i));
      EXPECT_EQ(p.Name(), "APANEL" + std::to_string(i));
    }
    EXPECT_EQ(order, c.order) << c.from << "->" << c.to;
  }
}

// The keyboard does what the mouse does, in the way of common list widgets:
// Space clicks a choice; in a sequence it picks a panel up, the arrows carry
// it, and Space puts it down.
TEST(AnswersList, TheKeyboardOrdersAndChoosesWithoutAMouse) {
  TAnswersModel m;
  m.SetAnswers({Answer("c", 3), Answer("a", 1), Answer("b", 2), Answer("d", 4)}, false, qtSequence);
  TAnswersListModel& list = m.List();
  auto order = [&list] {
    std::string o;
    for (const TAnswerPanel& p : list.Panels()) o += p.Text;
    return o;
  };
  // The focus moves without changing the order; it stops at the ends.
  EXPECT_EQ(list.KeyStep(0, true), 0);
  EXPECT_EQ(list.KeyStep(0, false), 1);
  EXPECT_EQ(list.KeyStep(3, false), 3);
  EXPECT_EQ(order(), "cabd");
  // "c" is carried down two places and put down.
  list.KeySpace(0);
  EXPECT_EQ(list.Dragging(), 0);
  EXPECT_TRUE(list.Panels()[0].Selected);
  EXPECT_EQ(list.KeyStep(0, false), 1);
  EXPECT_EQ(list.KeyStep(1, false), 2);
  EXPECT_EQ(order(), "abcd");
  list.KeySpace(2);
  EXPECT_EQ(list.Dragging(), -1);
  EXPECT_FALSE(list.AnySelected());
  EXPECT_EQ(m.Score(), 1.0L);
  EXPECT_EQ(m.AnswerText(), " - [a]\r\n - [b]\r\n - [c]\r\n - [d]");

  // Choices: Space selects one, or toggles several, and enables OK.
  m.SetAnswers({Answer("x", 1), Answer("y", 0)}, false, qtSingle);
  EXPECT_FALSE(m.OkEnabled());
  m.List().KeySpace(1);
  m.List().KeySpace(0);
  EXPECT_TRUE(m.OkEnabled());
  EXPECT_EQ(m.AnswerText(), " - [x]");
  m.SetAnswers({Answer("x", 1), Answer("y", 1)}, false, qtMultiple);
  m.List().KeySpace(0);
  m.List().KeySpace(1);
  m.List().KeySpace(0);
  EXPECT_EQ(m.AnswerText(), " - [y]");
  // A locked list (the right answer) takes no keys.
  m.List().SetLocked(true);
  m.List().KeySpace(0);
  EXPECT_EQ(m.AnswerText(), " - [y]");
  EXPECT_EQ(m.List().KeyStep(0, false), 0);
}

TEST(AnswersList, LockedListIgnoresTheMouseAndClearingUnlocks) {
  TAnswersListModel list;
  list.AddAnswer("a", atNone, 1, {}, "");
  list.SetLocked(true);
  list.MouseEnter(0);
  list.MouseDown(0);
  EXPECT_FALSE(list.Panels()[0].Selected);
  EXPECT_FALSE(list.Panels()[0].Hovered);
  list.ClearAnswers();
  EXPECT_FALSE(list.Locked());
  EXPECT_EQ(list.Count(), 0);
}

TEST(AnswersList, ColoursByModeAndState) {
  TAnswerPanel p;
  EXPECT_EQ(PanelColours(lmMultiple, p).Fill, (TRgb{240, 240, 240}));
  p.Hovered = true;
  EXPECT_EQ(PanelColours(lmSingle, p).Fill, (TRgb{255, 207, 207}));
  EXPECT_EQ(PanelColours(lmSingle, p).Outline, (TRgb{255, 0, 0}));
  EXPECT_EQ(PanelColours(lmSequence, p).Fill, (TRgb{255, 255, 207}));
  p.Selected = true;  // hovering never changes a selected panel
  EXPECT_EQ(PanelColours(lmMultiple, p).Fill, (TRgb{0, 0, 255}));
  EXPECT_EQ(PanelColours(lmMultiple, p).Outline, (TRgb{0, 0, 0}));
}

// Every panel's label reads well on its fill: white on the selected blue,
// black on red, yellow and the light colours.
TEST(AnswersList, LabelsContrastWithEveryFill) {
  EXPECT_NEAR(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio({255, 0, 0}, {255, 0, 0}), 1.0, 1e-9);
  for (const TListMode mode : {lmSingle, lmMultiple, lmSequence})
    for (const bool hovered : {false, true})
      for (const bool selected : {false, true}) {
        TAnswerPanel p;
        p.Hovered = hovered;
        p.Selected = selected;
        const TPanelColours c = PanelColours(mode, p);
        EXPECT_GE(ContrastRatio(c.Text, c.Fill), 4.5)
            << int(mode) << hovered << selected << " " << int(c.Fill.R) << "," << int(c.Fill.G)
            << "," << int(c.Fill.B);
      }
  TAnswerPanel selected;
  selected.Selected = true;
  EXPECT_EQ(PanelColours(lmMultiple, selected).Text, (TRgb{255, 255, 255}));
  EXPECT_EQ(PanelColours(lmSingle, selected).Text, (TRgb{0, 0, 0}));
}

TEST(AnswersList, AttachmentKindsDecidePopupAndLabel) {
  TAttachParams popup, inlineReplace, autoStart;
  popup.ShowInPopup = true;
  inlineReplace.ReplaceText = true;
  autoStart.AutoStart = true;
  const struct {
    TAttachType type;
    TAttachParams params;
    bool hover, textOnly, label;
  } cases[] = {
      {atNone, {}, false, true, true},
      {atPicture, popup, true, true, true},
      {atPicture, inlineReplace, false, false, false},
      {atPicture, {}, false, false, true},
      {atSound, autoStart, true, true, true},
      {atSound, inlineReplace, false, false, true},  // sound always keeps its label
      {atVideo, {}, true, true, true},
      {atOle, inlineReplace, false, false, false},
      {atFormula, popup, true, true, true},
  };
  for (const auto& c : cases) {
    TAnswersListModel list;
    list.AddAnswer("t", c.type, 1, c.params, "f");
    const TAnswerPanel& p = list.Panels()[0];
    EXPECT_EQ(p.HoverPopup, c.hover) << int(c.type);
    EXPECT_EQ(p.TextOnly, c.textOnly) << int(c.type);
    EXPECT_EQ(p.LabelVisible, c.label) << int(c.type);
  }
}

TEST(AnswersWindow, ModeHintsAndOkRules) {
  const struct {
    TQuestType type;
    TListMode mode;
    bool okAtOnce;
  } cases[] = {{qtSingle, lmSingle, false},
               {qtMultiple, lmMultiple, false},
               {qtSequence, lmSequence, true},
               {qtInput, lmInput, true}};
  for (const auto& c : cases) {
    TAnswersModel m;
    int oks = 0;
    m.SetOnOk([&] { ++oks; });
    m.SetInputText("left over");
    m.SetAnswers(Answers({1, 2}), false, c.type);
    EXPECT_EQ(m.Mode(), c.mode);
    EXPECT_EQ(m.Hint(), session_texts::kHints[c.mode]);
    EXPECT_EQ(m.InputVisible(), c.mode == lmInput);
    EXPECT_EQ(m.InputText(), "");  // the typed field is emptied
    EXPECT_EQ(m.OkEnabled(), c.okAtOnce);
    m.PressOk();
    EXPECT_EQ(oks, c.okAtOnce ? 1 : 0);
  }
  EXPECT_EQ(session_texts::kHints[3],
            "Введите ответ в поле ввода с клавиатуры. Затем нажмите \"ОК\" или [CTRL+ENTER]"_w);

  // Several: OK follows whether anything is selected.
  TAnswersModel m;
  m.SetAnswers(Answers({1, 2}), false, qtMultiple);
  m.List().MouseDown(0);
  EXPECT_TRUE(m.OkEnabled());
  m.List().MouseDown(0);
  EXPECT_FALSE(m.OkEnabled());
  // A new question disables it again.
  m.List().MouseDown(1);
  m.SetAnswers(Answers({1, 2}), false, qtSingle);
  EXPECT_FALSE(m.OkEnabled());
}

TEST(AnswersWindow, AnAnswerGivenComesBackAndJudgesTheSame) {
  // An answer left in a shuffled list, taken and put back into a fresh one:
  // the same order, choices, score and log text; and answers a question
  // could not have had are refused with nothing changed.
  struct Case {
    const char* what;
    std::uint8_t type;
    std::vector<int> priors;
    std::vector<int> clicks;  // places clicked, or dropped on (order)
    std::string typed;
  } kept[] = {
      {"one choice", qtSingle, {10, 5, 0}, {1}, ""},
      {"several", qtMultiple, {10, 5, -5, 0}, {0, 2, 3}, ""},
      {"an order", qtSequence, {0, 1, 2, 3}, {3, 0}, ""},
      {"typed", qtInput, {10, -10}, {}, "A0 and more"},
  };
  for (const Case& c : kept) {
    SCOPED_TRACE(c.what);
    Rng().Seed(3);
    TAnswersModel left;
    left.SetAnswers(Answers(c.priors), true, c.type);
    for (int place : c.clicks) {
      if (c.type == qtSequence) {
        left.List().MouseDown(0);
        left.List().DropOn(place);
      } else {
        left.List().MouseDown(place);
      }
    }
    if (c.type == qtInput) left.SetInputText(c.typed);
    const TGivenAnswer given = left.Given();
    TAnswersModel back;
    back.SetAnswers(Answers(c.priors), false, c.type);
    ASSERT_TRUE(back.Restore(given));
    EXPECT_EQ(back.Given(), given);
    EXPECT_EQ(back.Score(), left.Score());
    EXPECT_EQ(back.AnswerText(), left.AnswerText());
    EXPECT_EQ(back.OkEnabled(), left.OkEnabled());
  }

  struct Refused {
    const char* what;
    std::uint8_t type;
    TGivenAnswer given;
  } refused[] = {
      {"an answer twice in the order", qtSingle, {{0, 0, 2}, {0}, ""}},
      {"an answer missing", qtSingle, {{0, 1}, {0}, ""}},
      {"an answer the question has not", qtSingle, {{0, 1, 3}, {0}, ""}},
      {"two places of one choice", qtSingle, {{0, 1, 2}, {0, 1}, ""}},
      {"a place twice", qtMultiple, {{0, 1, 2}, {1, 1}, ""}},
      {"a place outside the list", qtMultiple, {{0, 1, 2}, {3}, ""}},
      {"a place selected in an order", qtSequence, {{2, 1, 0}, {0}, ""}},
      {"typed text in a choice", qtSingle, {{0, 1, 2}, {0}, "x"}},
      {"an order in a typed answer", qtInput, {{0}, {}, "x"}},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    TAnswersModel m;
    m.SetAnswers(Answers({10, 5, 0}), false, c.type);
    const TGivenAnswer before = m.Given();
    EXPECT_FALSE(m.Restore(c.given));
    EXPECT_EQ(m.Given(), before);
  }
}

TEST(Shuffle, EveryOrderEquallyLikely) {
  // A uniform permutation: all 6 orders of 3 answers, the stored one included,
  // each about a sixth of the draws; and every answer at every place.
  Rng().Seed(7);
  std::map<std::vector<std::int32_t>, int> seen;
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) ++seen[AnswerOrder(3, true)];
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, n] : seen) EXPECT_NEAR(n, draws / 6, draws / 60) << n;
  EXPECT_EQ(AnswerOrder(4, false), (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(AnswerOrder(0, true).empty());

  // Two answers keep their order about half of the time.
  int kept = 0;
  for (int i = 0; i < 2000; ++i) kept += AnswerOrder(2, true)[0] == 0;
  EXPECT_NEAR(kept, 1000, 150);
}

TEST(Scrolling, PageSizePositionAndContentTop) {
  const struct {
    int content, view, position;
    int page, pos;
    bool enabled;
  } fits[] = {
      {0, 300, 50, 100, 0, false},    // nothing to scroll
      {200, 300, 50, 100, 0, false},  // content fits
      {400, 100, 90, 25, 75, true},   // position kept at most max - page
      {1000, 100, 3, 10, 3, true},
  };
  for (const auto& f : fits) {
    TScrollBar bar;
    bar.Position = f.position;
    FitScrollBar(bar, f.content, f.view);
    EXPECT_EQ(bar.PageSize, f.page) << f.content;
    EXPECT_EQ(bar.Position, f.pos) << f.content;
    EXPECT_EQ(bar.Enabled, f.enabled) << f.content;
  }
  TScrollBar bar;
  FitScrollBar(bar, 400, 100);                   // page 25
  EXPECT_EQ(MoveScrollBar(bar, 80, 400), -304);  // kept at 76 = max - page + 1
  EXPECT_EQ(bar.Position, 76);
  EXPECT_EQ(MoveScrollBar(bar, -5, 400), 0);
  bar.Position = 20;
  EXPECT_EQ(WheelPosition(bar, +1), 10);  // away from the user: up
  EXPECT_EQ(WheelPosition(bar, -1), 30);
  bar.Position = 70;
  EXPECT_EQ(WheelPosition(bar, -1), 76);
  bar.Position = 5;
  EXPECT_EQ(WheelPosition(bar, +1), 0);
}

// A panel the keyboard reaches is scrolled into view, no further than needed.
TEST(Scrolling, APanelReachedByTheKeyboardComesIntoView) {
  TAnswersModel m;
  m.SetAnswers(Answers({1, 2}), false, qtSingle);
  m.FitScroll(400, 100);          // page 25 of 100
  m.ScrollIntoView(10, 60, 100);  // in view: nothing moves
  EXPECT_EQ(m.ContentTop(), 0);
  m.ScrollIntoView(150, 210, 100);  // below: its bottom comes to the view's bottom
  EXPECT_LE(m.ContentTop(), -110);
  EXPECT_GE(m.ContentTop(), -150);
  const int top = m.ContentTop();
  m.ScrollIntoView(120, 140, 100);  // inside the shown part
  EXPECT_EQ(m.ContentTop(), top);
  m.ScrollIntoView(20, 60, 100);  // above: its top comes to the view's top
  EXPECT_LE(m.ContentTop(), -16);
  EXPECT_GE(m.ContentTop(), -20);
  m.ScrollIntoView(300, 500, 100);  // taller than the view: its top is shown
  EXPECT_EQ(m.ContentTop(), -300);
}

TEST(Scrolling, ArrowsAndWheelThroughTheEngine) {
  test::EngineRig rig;
  rig.answers.SetAnswers(Answers({1, 2}), false, qtSingle);
  rig.answers.FitScroll(400, 100);
  rig.engine.KeyArrow(false);
  rig.engine.KeyArrow(false);
  EXPECT_EQ(rig.answers.ScrollBar().Position, 4);
  rig.engine.KeyArrow(true);
  EXPECT_EQ(rig.answers.ScrollBar().Position, 2);
  EXPECT_EQ(rig.answers.ContentTop(), -8);
  rig.engine.MouseWheel(-1, false);  // pointer outside the answers: nothing
  EXPECT_EQ(rig.answers.ScrollBar().Position, 2);
  rig.engine.MouseWheel(-1, true);
  EXPECT_EQ(rig.answers.ScrollBar().Position, 12);
  // The typed field has no panels to scroll.
  rig.answers.SetAnswers(Answers({1}), false, qtInput);
  rig.engine.KeyArrow(false);
  EXPECT_EQ(rig.answers.ScrollBar().Position, 0);
}

}  // namespace
}  // namespace orv
