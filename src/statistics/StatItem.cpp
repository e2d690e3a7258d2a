#include "statistics/StatItem.h"

namespace orv {

namespace {
// The Russian short date and long time, with zero-padded hours: fixed here,
// not taken from the process's locale.
constexpr std::string_view kDateFormat = "%d.%m.%Y";
constexpr std::string_view kTimeFormat = "%H:%M:%S";
}  // namespace

std::string StatDateText(const LocalDateTime& t) {
  return FormatDateTime(t, kDateFormat) + " " + FormatDateTime(t, kTimeFormat);
}

std::string StatDurationText(std::int64_t seconds) {
  return FormatSeconds(seconds, true);
}

std::string StatTimeText(const LocalDateTime& t) {
  return FormatDateTime(t, kTimeFormat);
}

}  // namespace orv
