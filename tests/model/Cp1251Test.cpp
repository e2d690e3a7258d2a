/*
 * Checks the code-page functions against glibc's iconv and against hand-written cases. Every
 * single byte must convert to UTF-8 and back unchanged. The `_w` literal must yield Windows-1251
 * bytes. Characters outside the page, and malformed UTF-8, must become '?'. Upper-casing must stay
 * within the page, and the Latin comparisons must fold ASCII letters only.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "model/Cp1251.h"

namespace orv {
namespace {

using namespace orv::literals;

// glibc's converter is an independent reference for the code page.
std::string IconvToUtf8(char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  char in[1] = {byte};
  char out[8] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  // One input byte and up to eight output bytes; when iconv fails it returns (size_t)-1, and the
  // helper then gives an empty string.
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  return r == static_cast<size_t>(-1) ? std::string() : std::string(out, op);
}

TEST(Cp1251, EveryByteMatchesTheSystemConverterAndRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(one);
    // Only the comparison with iconv skips 0x98; its round trip below is still required.
    if (b != 0x98) {
      EXPECT_EQ(utf8, IconvToUtf8(static_cast<char>(b))) << "byte " << b;
    }
    // The round trip holds for all 256 bytes, so no two bytes may share a UTF-8 form.
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << "byte " << b;
  }
}

TEST(Cp1251, CompileTimeLiteralsAreWindows1251) {
  EXPECT_EQ("Да"_w, std::string("\xC4\xE0"));
  EXPECT_EQ("Ёё №"_w, std::string("\xA8\xB8 \xB9"));
  EXPECT_EQ("plain"_w, std::string("plain"));
  EXPECT_EQ(Utf8ToCp1251("нет пароля доступа"), std::string("нет пароля доступа"_w));
}

TEST(Cp1251, CharactersOutsideTheCodePageAndBrokenUtf8BecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"a\xE2\x82\xACz", "a\x88z"},  // euro sign exists (0x88)
      {"\xE4\xB8\xAD", "?"},         // a CJK character does not
      {"\xF0\x9F\x98\x80!", "?!"},   // nor an emoji
      {"\xC3", "?"},                 // truncated sequence
      {"\xC0\x80", "?"},             // overlong NUL
      {"\xED\xA0\x80", "?"},         // UTF-16 surrogate
      {"\x80x", "?x"},               // stray continuation byte
  };
  // Each unmappable or malformed sequence becomes a single '?'; for example, the four-byte emoji
  // gives "?" followed by "!".
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.expected) << c.utf8;
  EXPECT_TRUE(IsCp1251Representable("Привет, мир! №5"));
  EXPECT_FALSE(IsCp1251Representable("\xE4\xB8\xAD"));
}

TEST(Cp1251, UpperCaseFollowsTheCodePage) {
  EXPECT_EQ(UpperCase("абвгдеёжзийклмнопрстуфхцчшщъыьэюя"_w),
            std::string("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_w));
  EXPECT_EQ(UpperCase("abc xyz 123"), "ABC XYZ 123");
  EXPECT_EQ(UpperCase("ђѓљњќћџўјґєїіѕ"_w), std::string("ЂЃЉЊЌЋЏЎЈҐЄЇІЅ"_w));
  // Signs without case stay as they are.
  EXPECT_EQ(UpperCase("µ№«»"_w), std::string("µ№«»"_w));
  // Upper-casing is idempotent over every byte.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // Applying UpperCp1251 twice must equal applying it once, so no upper-case result is mapped
    // any further.
    EXPECT_EQ(UpperCp1251(UpperCp1251(c)), UpperCp1251(c)) << b;
  }
}

// Only ASCII letters fold: 'ф' and 'Ф' differ, and when one string is a prefix of the other, the
// shorter sorts first ("abcd" > "ABC").
TEST(Cp1251, LatinComparisonFoldsOnlyLatinLetters) {
  EXPECT_TRUE(SameTextLatin("Index.SYS", "INDEX.sys"));
  EXPECT_FALSE(SameTextLatin("Index.SYS", "INDEX.sy"));
  EXPECT_FALSE(SameTextLatin("ф"_w, "Ф"_w));
  EXPECT_LT(CompareTextLatin("abc", "ABD"), 0);
  EXPECT_GT(CompareTextLatin("abcd", "ABC"), 0);
  EXPECT_EQ(CompareTextLatin("", ""), 0);
}

}  // namespace
}  // namespace orv
