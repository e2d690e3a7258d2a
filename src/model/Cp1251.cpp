/*
 * Converts between Windows-1251 byte strings and UTF-8, and upper-cases and compares such byte
 * strings. Decoding a byte is one index into kCp1251High, and UTF-8 is built by AppendUtf8.
 * Encoding runs DecodeUtf8 and then EncodeOne. EncodeOne finds Cyrillic code points through a
 * reverse table, built lazily on first use, and searches the forward table for the rest. The
 * converters, the representability check and the upper-casing functions keep no state between
 * calls.
 */
#include "model/Cp1251.h"

namespace orv {

const std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

namespace {

// Reverse table for U+0400..U+045F, the block that holds all Cyrillic letters
// of the code page; the few other code points are searched in kCp1251High.
struct ReverseTable {
  // Indexed by code point minus 0x400. A zero entry means the code page has no byte for that code
  // point, since every mapped byte here is at least 0x80.
  std::array<unsigned char, 0x60> cyrillic{};
  ReverseTable() {
    for (std::size_t i = 0; i < 128; ++i) {
      const char16_t cp = kCp1251High[i];
      // Fills only the slots the forward table reaches, so each filled slot holds the byte whose
      // table entry is that code point.
      if (cp >= 0x400 && cp < 0x460) cyrillic[cp - 0x400] = static_cast<unsigned char>(0x80 + i);
    }
  }
};

const ReverseTable& Reverse() {
  // A function-local static is built once, on the first call, and its initialization is
  // thread-safe in C++11 and later.
  static const ReverseTable table;
  return table;
}

// Byte of a code point, or -1 when the code page has none.
int EncodeOne(char32_t cp) {
  // ASCII code points are their own byte, matching the identity decoding in Cp1251ToUtf8.
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x400 && cp < 0x460) {
    const unsigned char b = Reverse().cyrillic[cp - 0x400];
    return b ? b : -1;
  }
  // Linear search for the non-Cyrillic code points, including U+0098, which is found at index 0x18
  // and so encodes back to 0x98.
  for (std::size_t i = 0; i < 128; ++i)
    if (kCp1251High[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

// Emits at most three bytes, because callers pass only char16_t table entries, all below 0x10000.
// For example, 0x410 gives 0xC0|0x10 = 0xD0, then 0x80|0x10 = 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at s[i]; returns its length and sets cp, or
// returns 1 with cp = 0xFFFFFFFF for a malformed sequence.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    cp = 0xFFFFFFFF;
    return 1;
  }
  // A sequence cut off by the end of the input consumes one byte, so the loop in the caller
  // re-examines the bytes that follow.
  if (i + len > s.size()) {
    cp = 0xFFFFFFFF;
    return 1;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      cp = 0xFFFFFFFF;
      return 1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (below `min`), values past U+10FFFF and surrogates, but still consumes
  // the whole well-formed sequence, so it yields a single '?'.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFFFFFF;
  return len;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Two output bytes per input byte is only a capacity hint; a three-byte character just grows the
  // string.
  out.reserve(cp1251.size() * 2);
  for (const char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      AppendUtf8(out, kCp1251High[b - 0x80]);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    i += DecodeUtf8(utf8, i, cp);
    const int b = cp == 0xFFFFFFFF ? -1 : EncodeOne(cp);
    // Exactly one '?' is emitted per undecodable start byte or per unmappable character.
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

bool IsCp1251Representable(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    i += DecodeUtf8(utf8, i, cp);
    if (cp == 0xFFFFFFFF || EncodeOne(cp) < 0) return false;
  }
  // An empty text is representable.
  return true;
}

char UpperCp1251(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // Lower-case Cyrillic occupies 0xE0..0xFF, exactly 32 above its capitals at 0xC0..0xDF.
  if (b >= 0xE0) return static_cast<char>(b - 32);  // а..я -> А..Я
  switch (b) {
    case 0xB8: return static_cast<char>(0xA8);  // ё Ё
    case 0x90: return static_cast<char>(0x80);  // ђ Ђ
    case 0x83: return static_cast<char>(0x81);  // ѓ Ѓ
    case 0x9A: return static_cast<char>(0x8A);  // љ Љ
    case 0x9C: return static_cast<char>(0x8C);  // њ Њ
    case 0x9D: return static_cast<char>(0x8D);  // ќ Ќ
    case 0x9E: return static_cast<char>(0x8E);  // ћ Ћ
    case 0x9F: return static_cast<char>(0x8F);  // џ Џ
    case 0xA2: return static_cast<char>(0xA1);  // ў Ў
    case 0xBC: return static_cast<char>(0xA3);  // ј Ј
    case 0xB4: return static_cast<char>(0xA5);  // ґ Ґ
    case 0xBA: return static_cast<char>(0xAA);  // є Є
    case 0xBF: return static_cast<char>(0xAF);  // ї Ї
    case 0xB3: return static_cast<char>(0xB2);  // і І
    case 0xBE: return static_cast<char>(0xBD);  // ѕ Ѕ
    // Every other byte, including upper-case letters and punctuation, is returned unchanged.
    default: return c;
  }
}

std::string UpperCase(std::string_view cp1251) {
  std::string out(cp1251);
  for (char& c : out) c = UpperCp1251(c);
  return out;
}

namespace {
char UpperLatin(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
}  // namespace

int CompareTextLatin(std::string_view a, std::string_view b) {
  // Compares only the common prefix byte by byte. If that prefix is equal, the shorter text sorts
  // first, so "ab" < "ABC" gives -1.
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(UpperLatin(a[i]));
    const auto y = static_cast<unsigned char>(UpperLatin(b[i]));
    // Bytes are compared as unsigned, so high Windows-1251 bytes sort after every ASCII byte.
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameTextLatin(std::string_view a, std::string_view b) {
  // The size test short-circuits the byte-by-byte comparison for texts that cannot be equal.
  return a.size() == b.size() && CompareTextLatin(a, b) == 0;
}

}  // namespace orv
