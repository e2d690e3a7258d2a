#pragma once
// What the right-answer window shows after a question, and its auto-close
// countdown, without the window.

#include <cstdint>
#include <string>
#include <vector>

#include "model/TestTypes.h"

namespace orv {

enum class TRightIcon : std::uint8_t { Ok, Warning, Error };

struct TRightAnswerContent {
  TRightIcon Icon = TRightIcon::Error;
  bool ShowMain = false;                 // pnlMain: the list or the typed-answer keys
  std::string Status;                    // lbAnswersStatus
  std::string Description;               // lbAnswerDescription
  bool InputKeys = false;                // pnlInputAnswers shown instead of the list
  std::string InputText;                 // lbInputAnswers
  std::vector<TTestAnswer> ListAnswers;  // shown in a locked list, in this order
  std::string AutoCloseText;             // lbAutoClose at the start
  std::int32_t CountdownSeconds = -1;    // tmrBackCounter.Tag; -1: no countdown

  friend bool operator==(const TRightAnswerContent&, const TRightAnswerContent&) = default;
};

// Fills the window for the answers of a question, the auto-close seconds of
// the test, the question kind and the score.
TRightAnswerContent BuildRightAnswer(const std::vector<TTestAnswer>& answers,
                                     std::int32_t autoCloseSeconds, std::uint8_t questType,
                                     long double score);

// A typed-answer key as shown: trimmed, split at 0xA6, every non-blank piece
// in double quotes, joined by " или ".
std::string SynonymsLine(const std::string& key);

// tmrBackCounter: one tick a second while Tag >= 0.
class TAutoCloseCountdown {
 public:
  explicit TAutoCloseCountdown(std::int32_t seconds) : tag_(seconds) {}
  // A tick: true when the window must close now. The label reads the seconds left.
  bool Tick();
  const std::string& Label() const { return label_; }
  std::int32_t SecondsLeft() const { return tag_; }

 private:
  std::int32_t tag_;
  std::string label_;
};

}  // namespace orv
