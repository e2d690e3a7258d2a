/*
 * Formats the mark and the duration shown in the result window.
 */
#include "session/ResultModel.h"

#include "model/UtilsUnit.h"
#include "session/SessionTexts.h"

namespace orv {

std::string MarkWithUnit(std::int64_t mark) {
  namespace t = session_texts;
  const std::string digits = std::to_string(mark);
  std::string_view unit = t::kPointsMany;
  const char last = digits.back();
  // A second-to-last digit of 1 takes the many-form: 12 gets it, while 21 gets the one-form and 23
  // the few-form.
  if (digits.size() >= 2 && digits[digits.size() - 2] == '1')
    unit = t::kPointsMany;
  else if (last == '1')
    unit = t::kPointsOne;
  else if (last == '2' || last == '3' || last == '4')
    unit = t::kPointsFew;
  return digits + " " + std::string(unit);
}

std::string DurationText(std::int64_t seconds) {
  return FormatSeconds(seconds, false);
}

}  // namespace orv
