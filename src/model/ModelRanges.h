#pragma once
// The ranges of the test model's values, checked in one place. Every reader
// that builds a question, a test's settings or an attempt's scale from bytes
// someone else wrote (exchange files, older tests, packages, question files,
// attempt journals) checks them here and refuses what falls outside, so that
// no value the editor could not have made reaches a test or a record.
//
// Numbers are taken wide (as a file states them, before they are narrowed
// to the model's fields), so that 300 is reported as 300 and not as the 44
// an 8-bit field would make of it. Texts of faults are Windows-1251.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/TestTypes.h"

namespace orv {

struct TModelRange {
  std::int64_t Least;
  std::int64_t Most;
  bool Holds(std::int64_t v) const { return v >= Least && v <= Most; }
};

// A question's priority: 1 to 10 as the editor offers it; 0 (a question
// that does not count) is what the exchange forms give a question without
// one, so it is taken too.
inline constexpr TModelRange kQuestPriorityRange{0, 10};
inline constexpr TModelRange kQuestTypeRange{qtSingle, qtSequence};
inline constexpr TModelRange kTimeLimitRange{0, 65535};
inline constexpr TModelRange kShownTypeRange{0, 2};
inline constexpr TModelRange kAttachSizeRange{0, 65535};
// Test settings (-1, 0 and positive values each have a meaning).
inline constexpr TModelRange kGlobalTimeLimitRange{-1, INT32_MAX};
inline constexpr TModelRange kQuestsCountRange{1, INT32_MAX};
inline constexpr TModelRange kShowRightAnswerRange{-1, INT32_MAX};
inline constexpr TModelRange kMissedCountRange{-1, INT32_MAX};
// The greatest mark of an attempt: marks are scaled to it.
inline constexpr TModelRange kBonusSystemRange{1, INT32_MAX};

// An answer's `Prior` for a question of `questType` with `answerCount`
// answers: 0 to 10 (one choice), -10 to 10 (typed, several choices), the
// place 0 to count - 1 in the right order (sequence).
TModelRange AnswerPriorRange(std::int64_t questType, std::size_t answerCount);

// The values of a question as a reader took them, before narrowing.
struct TAnswerValues {
  std::int64_t Prior = 0;
  std::size_t TextBytes = 0;
  std::int64_t Width = 0, Height = 0;
};
struct TQuestionValues {
  std::int64_t QuestType = qtSingle;
  std::int64_t Priority = 1;
  std::int64_t TimeLimit = 0;
  std::size_t TextBytes = 0;
  std::int64_t ShownType = 0;
  std::int64_t Width = 0, Height = 0;
  std::vector<TAnswerValues> Answers;
};
TQuestionValues ValuesOf(const TTestQuestion& q);

// Which value a fault is about.
enum class TModelField : std::uint8_t {
  QuestType,
  Priority,
  TimeLimit,
  Text,
  AnswerCount,
  ShownType,
  Width,
  Height,
  Prior,
  GlobalTimeLimit,
  QuestsCount,
  ShowRightAnswer,
  MissedCount,
  BonusSystem,
};

// One value outside the model.
struct TModelFault {
  int Answer = -1;  // the answer (from 0) the value belongs to; -1: the question or test
  TModelField Field = TModelField::QuestType;
  std::int64_t Value = 0;
  std::string Text;  // e.g. "Приоритет вопроса 255 вне пределов 0..10"
};

// Every value of a question against its range; empty when all hold.
std::vector<TModelFault> QuestionValueFaults(const TQuestionValues& q);
std::vector<TModelFault> QuestionRangeFaults(const TTestQuestion& q);
// A test's settings (as a test, the options or a package hold them).
std::vector<TModelFault> SettingsRangeFaults(const TTestSettings& s);
// The greatest mark of an attempt.
std::optional<TModelFault> BonusRangeFault(std::int64_t bonus);

// The faults' texts joined by "; " (Windows-1251), for one-line messages;
// "вопрос N: " before those of a question when `question` >= 0.
std::string ModelFaultsText(const std::vector<TModelFault>& faults, int question = -1);

}  // namespace orv
