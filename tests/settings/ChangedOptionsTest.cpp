// Saving only the options a program changed, over what the file holds then.

#include <gtest/gtest.h>

#include "settings/GlobalOptionsUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

TEST(SaveChangedOptions, KeepsWhatAnotherProgramSavedMeanwhile) {
  test::TempDir dir;
  const std::string file = (dir / "ORVNet.cin").string();
  TGlobalOptions start;
  LoadOptions(start, file);
  start.QuestFontSize = 16;
  start.ViewStyle = 1;
  ASSERT_TRUE(SaveOptions(start, file));

  // The Editor loads the options and works on them.
  TGlobalOptions before;
  LoadOptions(before, file);
  TGlobalOptions now = before;
  now.ViewStyle = 3;
  now.TestSettings.QuestsCount = 25;
  now.Unlock = "new";

  // Meanwhile another program saves its own changes, one on the same field.
  TGlobalOptions other;
  LoadOptions(other, file);
  other.QuestFontSize = 20;
  other.SortColIndexSt = 4;
  other.ViewStyle = 2;
  ASSERT_TRUE(SaveOptions(other, file));

  ASSERT_TRUE(SaveChangedOptions(before, now, file));
  TGlobalOptions after;
  LoadOptions(after, file);
  EXPECT_EQ(after.QuestFontSize, 20);  // the other program's, not the Editor's old copy
  EXPECT_EQ(after.SortColIndexSt, 4);
  EXPECT_EQ(after.ViewStyle, 3);  // changed by both: the last writer's
  EXPECT_EQ(after.TestSettings.QuestsCount, 25);
  EXPECT_EQ(after.Unlock, "new");
}

TEST(SaveChangedOptions, NothingChangedWritesNothing) {
  test::TempDir dir;
  const std::string file = (dir / "ORVNet.cin").string();
  TGlobalOptions options;
  LoadOptions(options, file);
  EXPECT_TRUE(SaveChangedOptions(options, options, file));
  EXPECT_FALSE(std::filesystem::exists(file));

  TGlobalOptions changed = options;
  changed.DefPackLevel = 9;
  std::filesystem::create_directories(dir / "blocked.cin");  // a folder where the file goes
  EXPECT_FALSE(SaveChangedOptions(options, changed, (dir / "blocked.cin").string()));
}

}  // namespace
}  // namespace orv
