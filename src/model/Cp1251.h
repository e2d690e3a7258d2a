#pragma once
// Windows-1251 text. Every text the suite stores, shows or sends is a string of
// Windows-1251 bytes; the core keeps such texts in std::string and converts to
// UTF-8 only at its edges (the terminal, JSON, Qt).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Unicode code point of each Windows-1251 byte 0x80..0xFF. 0x98 is unassigned
// in the code page; it maps to U+0098 so that every byte survives a round trip.
extern const std::array<char16_t, 128> kCp1251High;

// Windows-1251 -> UTF-8. Never fails: every byte has a code point.
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-8 -> Windows-1251. A character the code page lacks, and a malformed UTF-8
// sequence, become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// True when every character of the UTF-8 text exists in Windows-1251.
bool IsCp1251Representable(std::string_view utf8);

// Upper case by the rules of the Windows-1251 code page: Latin a-z, Cyrillic
// а-я, ё, and the Serbian, Macedonian, Ukrainian and Belarusian letters.
char UpperCp1251(char c);
std::string UpperCase(std::string_view cp1251);

// Case-insensitive comparison that folds only the Latin letters A-Z (as file
// names and INI keys are compared).
bool SameTextLatin(std::string_view a, std::string_view b);
int CompareTextLatin(std::string_view a, std::string_view b);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N];
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
struct Cp1251Buffer {
  char bytes[N]{};
  std::size_t size = 0;
};

consteval char EncodeCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= 0x410 && cp <= 0x44F) return static_cast<char>(0xC0 + (cp - 0x410));
  constexpr char16_t high[128] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
      0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
      0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
      0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
      0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  for (std::size_t i = 0; i < 64; ++i)
    if (high[i] == cp) return static_cast<char>(0x80 + i);
  // A literal of the sources that the code page cannot hold is a bug.
  throw "character has no Windows-1251 byte";
}

template <Utf8Literal S>
consteval auto EncodeLiteral() {
  Cp1251Buffer<sizeof(S.bytes)> out{};
  auto s = [](std::size_t k) { return static_cast<unsigned char>(S.bytes[k]); };
  std::size_t i = 0;
  const std::size_t n = sizeof(S.bytes) - 1;  // without the terminating NUL
  while (i < n) {
    char32_t cp = s(i);
    std::size_t len = 1;
    if (cp >= 0xF0) {
      cp &= 0x07;
      len = 4;
    } else if (cp >= 0xE0) {
      cp &= 0x0F;
      len = 3;
    } else if (cp >= 0xC0) {
      cp &= 0x1F;
      len = 2;
    }
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s(i + k) & 0x3F);
    out.bytes[out.size++] = EncodeCodePoint(cp);
    i += len;
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kEncoded = EncodeLiteral<S>();

}  // namespace detail

namespace literals {
// "текст"_w is the Windows-1251 bytes of a UTF-8 source literal, converted at
// compile time; a character outside the code page fails the build.
template <detail::Utf8Literal S>
consteval std::string_view operator""_w() {
  return {detail::kEncoded<S>.bytes, detail::kEncoded<S>.size};
}
}  // namespace literals

}  // namespace orv
