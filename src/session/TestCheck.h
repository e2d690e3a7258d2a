#pragma once
// An author's check of a test before an exam: for every question, what the
// right answer (as the author weighted the answers) scores when judged like
// a test-taker's, and whether the question can be answered with score 1 at all.

#include <cstdint>
#include <string>
#include <vector>

#include "model/TestTypes.h"

namespace orv {

struct TQuestionCheck {
  std::int32_t Number = 0;  // from 1, in the order of the test
  bool Readable = true;
  std::uint8_t QuestType = qtSingle;
  // The answer a taker would give to score best: the choice of highest
  // weight; every positive answer; the ascending order; the positive keys typed.
  std::string BestAnswer;         // as the attempt log writes it (Windows-1251)
  long double BestScore = 0;      // what that answer scores
  bool CanReachOne = false;       // some answer scores 1 (OK can be pressed with it)
  bool EveryAnswerRight = false;  // no answer scores below 1 (nothing is weighted)
  std::string Problem;            // why the question needs the author (English), empty when fine
};

// Judges the best answer of one question with the attempt's own judging.
TQuestionCheck CheckQuestion(const TTestQuestion& question);

}  // namespace orv
