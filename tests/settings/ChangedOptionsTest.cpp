// Saving only the options a program changed, over what the file holds then.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "settings/CryptoIniFiles.h"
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

// A save of another process that comes while a change is between its load
// and its save waits for it, so neither loses the other's key. Without the
// lock held across the change, the other save lands in between and this
// change's save (from the text read before it) drops it.
TEST(SaveChangedOptions, AnotherSaveDuringAChangeWaitsForIt) {
  test::TempDir dir;
  const std::string file = (dir / "ORVNet.cin").string();
  TCryptoIniFiles ini(file, 1);
  pid_t child = -1;
  const bool saved = ini.Update([&](TCryptoIniFiles& text) {
    text.WriteInteger("Kestrel", "QuestFontSize", 30);
    child = ::fork();
    if (child == 0) {
      // Not the parent's lock: a lock on an inherited descriptor is the
      // parent's own, and would be held here after the parent let it go.
      ::close_range(3, ~0U, 0);
      TGlobalOptions other;
      LoadOptions(other, file);
      other.SortColIndexSt = 7;
      ::_exit(SaveOptionsSection(other, file, StatisticSection()) ? 0 : 1);
    }
    // Time enough for the other save to land if nothing holds it back.
    for (int i = 0; i < 50 && ::waitpid(child, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  ASSERT_TRUE(saved);
  int status = 0;
  ASSERT_GT(child, 0);
  ::waitpid(child, &status, 0);  // reaped already when it did not wait
  TGlobalOptions after;
  LoadOptions(after, file);
  EXPECT_EQ(after.QuestFontSize, 30);
  EXPECT_EQ(after.SortColIndexSt, 7);
}

}  // namespace
}  // namespace orv
