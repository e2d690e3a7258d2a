#pragma once
// Building byte-exact fixtures: "Bytes{0x00, 0x05} + "text"" reads as the
// layout tables of the file formats do.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::test {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(static_cast<std::uint8_t>(v));
  return out;
}

inline std::string BE16(unsigned v) {
  return Bytes({int(v >> 8) & 0xFF, int(v) & 0xFF});
}

// The integers and strings of the message payloads: a signed 32-bit integer,
// big-endian, and a string closed by a zero byte.
std::string Int(std::int32_t v);
std::string Z(std::string_view s);

// Printable hex for failure messages: "00 05 41".
std::string Hex(std::string_view bytes);

}  // namespace orv::test
