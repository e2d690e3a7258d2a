#pragma once
// The attempt's question list (`Slots`): which questions are asked, in which
// order, and where each stands. The local attempt plans it from the test; the
// network attempt keeps only places to count the answered questions.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "session/SessionTypes.h"

namespace orv {

class TQuestSlots {
 public:
  // `count` places (none when count <= 0), all qsNew. In order: place i holds
  // question i. Otherwise each place draws uniformly from the test's
  // `testQuestCount` questions (orv::Rng()) until it holds one no earlier
  // place holds. `count` must not exceed `testQuestCount`.
  void BuildQuestionOrder(std::int32_t count, bool byOrder, std::int32_t testQuestCount);

  // `count` places with QuestIndex -1 that only count answers (network).
  void BuildCounting(std::int32_t count);

  // The QuestIndex of the first qsNew place; when there is none, that of the
  // first qsSkipped place (and OnlySkippedLeft() becomes true); -1 when
  // neither is left.
  std::int32_t NextQuestion();
  // Set when NextQuestion found no new question: skipping must be closed.
  bool OnlySkippedLeft() const { return onlySkippedLeft_; }

  // Sets the state of the first place holding `questIndex`.
  void SetQuestState(std::int32_t questIndex, TQuestState state);
  // The state of place `position` (in planned order); nothing outside.
  void SetStateAt(std::size_t position, TQuestState state);
  // Network: the first qsNew place becomes qsAnswered.
  void MarkFirstNewAnswered();

  std::int32_t AnsweredCount() const;
  std::int32_t Count() const { return static_cast<std::int32_t>(slots_.size()); }
  const std::vector<TQuestSlot>& Slots() const { return slots_; }

 private:
  std::vector<TQuestSlot> slots_;
  bool onlySkippedLeft_ = false;
};

}  // namespace orv
