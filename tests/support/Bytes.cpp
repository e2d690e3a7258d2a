/*
 * Builds payload fixtures from integers and strings, and prints bytes as hex for failures.
 */
#include "support/Bytes.h"

namespace orv::test {

std::string Int(std::int32_t v) {
  // Unsigned shifts keep negatives well defined: -1 gives FF FF FF FF.
  const auto u = static_cast<std::uint32_t>(v);
  return Bytes({int(u >> 24) & 0xFF, int(u >> 16) & 0xFF, int(u >> 8) & 0xFF, int(u) & 0xFF});
}

std::string Z(std::string_view s) {
  return std::string(s) + Bytes({0});
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace orv::test
