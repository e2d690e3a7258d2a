/*
 * Checks how a file name's extension picks its attachment kind, the display name of each kind, and
 * the settings a new test starts with.
 */
#include <gtest/gtest.h>

#include "model/Cp1251.h"
#include "model/TestTypes.h"

namespace orv {
namespace {

using namespace orv::literals;

// Matching ignores case and looks only at the last path component. The older lists match by
// substring, checked video, then sound, then picture, so a fragment like mp or JP goes to the
// first list holding it. Newer formats such as png or webm must match whole.
TEST(AttachTypeOfFile, ClassifiesByExtension) {
  const struct {
    const char* name;
    TAttachType expected;
  } cases[] = {
      {"picture.jpeg", atPicture},
      {"PICTURE.JPEG", atPicture},
      {"a.Jpg", atPicture},
      {"a.bmp", atPicture},
      {"a.emf", atPicture},
      {"a.wmf", atPicture},
      {"clip.mpeg", atVideo},
      {"clip.avi", atVideo},
      {"song.wav", atSound},
      {"song.midi", atSound},
      {"song.wma", atSound},
      {"f.fme", atFormula},
      {"o.OLE", atOle},
      {"NONONONO.NON", atNone},
      {"noextension", atNone},
      {"", atNone},
      {"a.txt", atNone},
      // The classic lists are searched for a substring, in the order video,
      // sound, picture.
      {"x.mp", atVideo},
      {"x.w", atSound},
      {"x.M", atVideo},
      {"x.JP", atPicture},
      // Formats of today are found exactly, after the classic lists.
      {"a.png", atPicture},
      {"a.GIF", atPicture},
      {"a.ogg", atSound},
      {"a.flac", atSound},
      {"a.opus", atSound},
      {"a.m4a", atSound},
      {"a.mp4", atVideo},
      {"a.webm", atVideo},
      {"a.mkv", atVideo},
      {"a.mov", atVideo},
      {"a.pn", atNone},
      {"a.webmx", atNone},
      // Only the bare name's extension counts, never a folder's.
      {"/tmp/dir.jpg/file", atNone},
      {"/tmp/dir.v1/pic.jpg", atPicture},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AttachTypeOfFile(c.name), c.expected) << "file name \"" << c.name << '"';
}

// The names are held in Windows-1251 and converted before comparing.
TEST(AttachTypeName, NamesEveryKind) {
  EXPECT_EQ(Cp1251ToUtf8(AttachTypeName(atNone)), "данных нет");
  EXPECT_EQ(Cp1251ToUtf8(AttachTypeName(atPicture)), "Изображение");
  EXPECT_EQ(Cp1251ToUtf8(AttachTypeName(atSound)), "Звуковые данные");
  EXPECT_EQ(Cp1251ToUtf8(AttachTypeName(atVideo)), "Видео клип");
  EXPECT_EQ(Cp1251ToUtf8(AttachTypeName(atFormula)), "формула Microsoft Equation");
  EXPECT_EQ(Cp1251ToUtf8(AttachTypeName(atOle)), "OLE объект");
}

// A value of -1 for GlobalTimeLimit and ShowRightAnswer is what a new test starts with.
TEST(TestSettings, DefaultsAreThoseOfANewTest) {
  const TTestSettings s;
  EXPECT_EQ(s.GlobalTimeLimit, -1);
  EXPECT_FALSE(s.TimeLimitForAlTest);
  EXPECT_FALSE(s.NoLimitForInput);
  EXPECT_EQ(s.QuestsCount, 10);
  EXPECT_FALSE(s.QuestsByOrder);
  EXPECT_FALSE(s.AnswersByOrder);
  EXPECT_EQ(s.ShowRightAnswer, -1);
  EXPECT_EQ(s.MissedCount, 0);
}

}  // namespace
}  // namespace orv
