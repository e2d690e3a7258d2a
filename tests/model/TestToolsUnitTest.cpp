#include <gtest/gtest.h>

#include <map>

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/TestToolsUnit.h"
#include "model/TestTypes.h"
#include "model/ZipArchive.h"

namespace orv {
namespace {

using namespace orv::literals;

TEST(MatchesSynonyms, WordStartsCaseAndSpaces) {
  const std::string sep = "¦";  // U+00A6, the byte 0xA6 in Windows-1251
  const struct {
    std::string typed, key;
    bool matches;
  } cases[] = {
      {"Москва", "москва", true},
      {"  МОСКВА  ", "москва", true},    // capitals, extra spaces
      {"город москва", "москва", true},  // anywhere in the answer
      {"Москвой", "москва", false},
      {"москвичи", "москв", true},     // a longer word that begins with it
      {"подмосква", "москва", false},  // only inside a word
      {"anything", "", false},         // an empty key matches nothing
      {"", "", false},
      {"два", "   " + sep + "два", true},  // a synonym of spaces is passed over
      {"один", "   " + sep + "два", false},
      {"три", "один" + sep + "два" + sep + "три", true},
      {"ёж", "ЁЖ", true},                    // Ё folds too
      {"big  red  car", "red   car", true},  // spaces inside fold to one
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesSynonyms(Utf8ToCp1251(c.typed), Utf8ToCp1251(c.key)), c.matches)
        << "typed \"" << c.typed << "\" key \"" << c.key << '"';
}

TEST(EntryNames, QuestionAndAttachmentNames) {
  Rng().Seed(1);
  std::map<char, int> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string q = NewQuestionEntryName();
    ASSERT_EQ(q.size(), 12u);
    EXPECT_EQ(q.front(), 'Q');
    EXPECT_EQ(q.substr(8), ".QST");
    for (char c : q.substr(1, 7)) {
      ASSERT_NE(kEntryAlphabet.find(c), std::string_view::npos) << c;
      ++seen[c];
    }
  }
  EXPECT_EQ(seen.count('E'), 0u);
  // I stands twice in the alphabet, so it is drawn about twice as often.
  EXPECT_GT(seen['I'], seen['A'] * 3 / 2);

  const std::string jpeg = NewAttachEntryName("/photos/cat.jpeg");
  EXPECT_EQ(jpeg.size(), 12u);
  EXPECT_EQ(jpeg.substr(7), ".jpeg");
  const std::string bare = NewAttachEntryName("README");
  EXPECT_EQ(bare.size(), 12u);
  EXPECT_EQ(bare.find('.'), std::string::npos);
}

// Extensions that would leave fewer than 4 random characters (or that an
// entry name cannot hold) are shortened, keeping the kind of attachment.
TEST(EntryNames, LongExtensionsAreShortenedKeepingTheKind) {
  const struct {
    const char* file;
    const char* extension;
  } cases[] = {
      {"a.jpeg", ".jpeg"},
      {"a.abcdefg", ".abcdefg"},  // leaves 4 random characters
      {"a.abcdefghijk", ".abcdefg"},
      {"clip.mpegvideo", ".mpegvid"},
      {"x.mp3xxxxxxxxx", ".mp3xxxx"},
      {"x.a:b", ".DAT"},  // no entry may hold ':'
      {"x.jp\\g", ".DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(AttachEntryExtension(c.file), c.extension);
    EXPECT_EQ(AttachTypeOfFile(std::string("N") + c.extension), AttachTypeOfFile(c.file));
    const std::string name = NewAttachEntryName(c.file);
    EXPECT_EQ(name.size(), 12u);
    EXPECT_TRUE(IsSafeEntryName(name));
  }
}

TEST(ZipErrorText, EveryCodeHasItsText) {
  EXPECT_EQ(ZipErrorText(0), "");
  EXPECT_EQ(Cp1251ToUtf8(ZipErrorText(1)), "не все вложения присутствуют в архиве");
  EXPECT_EQ(Cp1251ToUtf8(ZipErrorText(3)), "неверный или поврежденный архив");
  EXPECT_EQ(Cp1251ToUtf8(ZipErrorText(5)), "нет пароля доступа");
  EXPECT_EQ(Cp1251ToUtf8(ZipErrorText(7)), "вопрос поврежден");
  EXPECT_EQ(Cp1251ToUtf8(ZipErrorText(8)),
            "архив переполнен: в тесте может быть не больше 65 533 вопросов и вложений");
  EXPECT_EQ(ZipErrorText(9), "");
  EXPECT_EQ(ZipErrorText(255), "");
}

}  // namespace
}  // namespace orv
