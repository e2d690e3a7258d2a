#pragma once
// The values the model gives a meaning to, for the numbers a user types into
// test settings and options. Loading a file never refuses a value; the tool
// refuses one it would write, with the range in the message.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::cli {

struct TValueRange {
  std::int64_t Least;
  std::int64_t Most;
  std::string_view Text;  // the range as the user reads it
};

// The range of a test setting or option key (letter case ignored), nullptr
// when any value of the field's width is meaningful.
const TValueRange* ValueRangeOf(std::string_view key);

// Throws CliError "<name>: <value> is out of range (<range>)" when the key
// has a range and the value is outside it.
void CheckValueRange(std::string_view key, std::int64_t value, const std::string& name);

}  // namespace orv::cli
