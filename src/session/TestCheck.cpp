/*
 * Works out, for one question, the answer a test-taker would give to score best, and judges it
 * with the same TAnswersModel the attempt uses. CheckQuestion loads the question unshuffled into a
 * fresh model and drives its list or typed field the way a taker would in that mode. It then reads
 * back the answer text, the score and whether OK is enabled. For typed questions a second,
 * untouched model shows whether even an empty answer scores 1.
 */
#include "session/TestCheck.h"

#include <algorithm>

#include "model/TestToolsUnit.h"
#include "session/AnswersModel.h"

namespace orv {

namespace {

// The first synonym of a key that is not blank and does not bring in a key
// of negative weight; empty when there is none.
std::string SynonymToType(const std::string& key, const std::vector<TTestAnswer>& answers) {
  // This is the second choice: the first non-blank synonym that also matches a negative key. It is
  // returned only when every non-blank synonym does so.
  std::string fallback;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = key.find('\xA6', start);
    // With npos, substr takes the whole tail because the count is clamped. Example: a key "a",
    // byte 0xA6, "b" yields "a" and then "b".
    const std::string synonym = key.substr(start, end == std::string::npos ? end : end - start);
    if (synonym.find_first_not_of(' ') != std::string::npos) {
      const bool harmful = std::any_of(answers.begin(), answers.end(), [&](const TTestAnswer& a) {
        return a.Prior < 0 && MatchesSynonyms(synonym, a.Text);
      });
      if (!harmful) return synonym;
      if (fallback.empty()) fallback = synonym;
    }
    if (end == std::string::npos) return fallback;
    start = end + 1;
  }
}

}  // namespace

TQuestionCheck CheckQuestion(const TTestQuestion& q) {
  TQuestionCheck c;
  c.QuestType = q.QuestType;
  TAnswersModel m;
  // Kinds above qtSequence stop here with only QuestType and Problem set, and no score.
  if (q.QuestType > qtSequence) {
    c.Problem = "unknown question kind " + std::to_string(q.QuestType);
    return c;
  }
  m.SetAnswers(q.Answers, false, q.QuestType);
  const std::int32_t n = m.List().Count();
  switch (m.Mode()) {
    case lmSingle: {
      // Only a strictly higher weight replaces best, so ties keep the earliest answer.
      std::int32_t best = 0;
      for (std::int32_t i = 1; i < n; ++i)
        if (q.Answers[static_cast<std::size_t>(i)].Prior >
            q.Answers[static_cast<std::size_t>(best)].Prior)
          best = i;
      // An empty list selects nothing, and the model is judged as it stands.
      if (n > 0) m.List().MouseDown(best);
      break;
    }
    case lmMultiple:
      for (std::int32_t i = 0; i < n; ++i)
        if (q.Answers[static_cast<std::size_t>(i)].Prior > 0) m.List().MouseDown(i);
      // With nothing weighted above 0 any one choice is as good.
      if (!m.List().AnySelected() && n > 0) m.List().MouseDown(0);
      break;
    case lmSequence: {
      std::vector<std::int32_t> order(static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
      // stable_sort keeps equal weights in test order. Example: weights 3, 1, 2 give the order 1,
      // 2, 0.
      std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return q.Answers[static_cast<std::size_t>(a)].Prior <
               q.Answers[static_cast<std::size_t>(b)].Prior;
      });
      // For each place in turn, the panel holding the wanted answer is found by its Stored index,
      // because moves change which position holds it.
      for (std::int32_t pos = 0; pos < n; ++pos)
        for (const TAnswerPanel& p : m.List().Panels())
          if (p.Stored == order[static_cast<std::size_t>(pos)]) {
            m.List().MovePanel(p.Position, pos);
            break;
          }
      break;
    }
    case lmInput: {
      std::string typed;
      for (const TTestAnswer& a : q.Answers)
        if (a.Prior > 0) {
          // Each positive key adds one synonym, joined by single spaces; a key with no non-blank
          // synonym adds nothing.
          const std::string synonym = SynonymToType(a.Text, q.Answers);
          if (!synonym.empty()) typed += (typed.empty() ? "" : " ") + synonym;
        }
      m.SetInputText(typed);
      break;
    }
  }
  c.BestAnswer = m.AnswerText();
  c.BestScore = m.Score();
  // A score of 1 counts only when OK can actually be pressed with that answer.
  c.CanReachOne = m.OkEnabled() && c.BestScore >= 1;
  if (m.Mode() == lmInput) {
    // If an untouched model with nothing typed already scores 1, every typed answer is taken as
    // right.
    TAnswersModel empty;
    empty.SetAnswers(q.Answers, false, q.QuestType);
    c.EveryAnswerRight = empty.Score() >= 1;
  } else if (m.Mode() == lmSequence) {
    // Every order is taken as right only when all answers carry the same weight.
    c.EveryAnswerRight = std::all_of(q.Answers.begin(), q.Answers.end(), [&](const TTestAnswer& a) {
      return a.Prior == q.Answers.front().Prior;
    });
  } else {
    c.EveryAnswerRight = std::none_of(q.Answers.begin(), q.Answers.end(),
                                      [](const TTestAnswer& a) { return a.Prior > 0; });
  }
  if (!m.OkEnabled()) {
    // "ОК" never comes on: the question can only be skipped or time out.
    c.BestScore = 0;
    c.EveryAnswerRight = false;
  }
  // A disabled OK is reported in preference to a low score.
  if (!m.OkEnabled())
    c.Problem = "cannot be answered: there is no answer to choose";
  else if (c.BestScore < 1)
    c.Problem = "the right answer cannot score 1";
  return c;
}

}  // namespace orv
