/*
 * Holds the ranges of the numeric settings and options that have one, each with a text the user
 * reads, looks one up by key with SameTextLatin, and refuses a value outside it. The test settings
 * parser and other option writers call CheckValueRange before storing a number.
 */
#include "orvnet/ValueRanges.h"

#include <array>
#include <limits>
#include <utility>

#include "model/Cp1251.h"
#include "model/ModelRanges.h"
#include "orvnet/Command.h"

namespace orv::cli {

namespace {

// The array's size of 9 must match the entries listed; the first five take their bounds from the
// model's ranges, the last four are fixed here.
constexpr std::array<std::pair<std::string_view, TValueRange>, 9> kRanges{{
    // The model's own ranges (the readers of tests and packages check the
    // same ones).
    {"GlobalTimeLimit",
     {kGlobalTimeLimitRange.Least, kGlobalTimeLimitRange.Most,
      "-1 each question's own limit, 0 no limits, N seconds for the test"}},
    {"QuestsCount", {kQuestsCountRange.Least, kQuestsCountRange.Most, "1 or more questions"}},
    {"ShowRightAnswer",
     {kShowRightAnswerRange.Least, kShowRightAnswerRange.Most,
      "-1 shown until closed, 0 never, N shown for N seconds"}},
    {"MissedCount",
     {kMissedCountRange.Least, kMissedCountRange.Most,
      "-1 any number skipped, 0 none, N at most N"}},
    {"BonusSystem",
     {kBonusSystemRange.Least, kBonusSystemRange.Most, "1 or more: the greatest possible mark"}},
    {"DefPackLevel", {0, 9, "0 stored to 9 best Deflate"}},
    {"ViewStyle", {0, 3, "0 to 3"}},
    {"DefQuestType", {0, 3, "0 to 3, the kind of question"}},
    {"DefQuestPriority", {1, 10, "1 to 10, the priority of a question"}},
}};

}  // namespace

const TValueRange* ValueRangeOf(std::string_view key) {
  for (const auto& [name, range] : kRanges)
    if (SameTextLatin(name, key)) return &range;
  return nullptr;
}

void CheckValueRange(std::string_view key, std::int64_t value, const std::string& name) {
  const TValueRange* range = ValueRangeOf(key);
  // Both bounds are inclusive, and a key with no range is never refused; DefPackLevel 12 named
  // "level" throws "level: 12 is out of range (0 stored to 9 best Deflate)".
  if (range && (value < range->Least || value > range->Most))
    throw CliError(name + ": " + std::to_string(value) + " is out of range (" +
                   std::string(range->Text) + ")");
}

}  // namespace orv::cli
