/*
 * Builds and tracks the attempt's places. A build resets them, NextQuestion picks where to go, and
 * the setters record each outcome, so the next pick and AnsweredCount follow from the states.
 */
#include "session/QuestionSlots.h"

#include <algorithm>

#include "model/Random.h"

namespace orv {

void TQuestSlots::BuildQuestionOrder(std::int32_t count, bool byOrder,
                                     std::int32_t testQuestCount) {
  slots_.clear();
  onlySkippedLeft_ = false;
  // More places than questions could never be filled with distinct ones.
  count = std::min(count, std::max(testQuestCount, 0));
  // Example: count 10 on a test of 4 questions gives 4 places; count 0 or a test with no questions
  // leaves none.
  if (count <= 0) return;
  slots_.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t index = i;
    if (!byOrder) {
      // The retry loop ends because fewer than testQuestCount places are filled, so a free index
      // always remains; the picks only get slower as places fill.
      for (;;) {
        index = static_cast<std::int32_t>(Rng().Below(static_cast<std::uint32_t>(testQuestCount)));
        const bool held = std::any_of(slots_.begin(), slots_.begin() + i,
                                      [&](const TQuestSlot& s) { return s.QuestIndex == index; });
        if (!held) break;
      }
    }
    slots_[static_cast<std::size_t>(i)] = {index, qsNew};
  }
}

void TQuestSlots::BuildCounting(std::int32_t count) {
  slots_.assign(static_cast<std::size_t>(std::max(count, 0)), TQuestSlot{-1, qsNew});
  onlySkippedLeft_ = false;
}

std::int32_t TQuestSlots::NextQuestion() {
  for (const TQuestSlot& s : slots_)
    if (s.State == qsNew) return s.QuestIndex;
  // The flag stays set until the next build, even after a skipped question is asked again.
  onlySkippedLeft_ = true;
  for (const TQuestSlot& s : slots_)
    if (s.State == qsSkipped) return s.QuestIndex;
  return -1;
}

void TQuestSlots::SetQuestState(std::int32_t questIndex, TQuestState state) {
  for (TQuestSlot& s : slots_)
    if (s.QuestIndex == questIndex) {
      s.State = state;
      return;
    }
}

void TQuestSlots::SetStateAt(std::size_t position, TQuestState state) {
  if (position < slots_.size()) slots_[position].State = state;
}

void TQuestSlots::MarkFirstNewAnswered() {
  for (TQuestSlot& s : slots_)
    if (s.State == qsNew) {
      s.State = qsAnswered;
      return;
    }
}

std::int32_t TQuestSlots::AnsweredCount() const {
  return static_cast<std::int32_t>(std::count_if(
      slots_.begin(), slots_.end(), [](const TQuestSlot& s) { return s.State == qsAnswered; }));
}

}  // namespace orv
