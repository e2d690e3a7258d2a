// The tests a server offers: scanning, locked tests, the remembered choice.

#include <gtest/gtest.h>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "net/HalyardTexts.h"
#include "net/OfferedTests.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;

class OfferedTestsTest : public ::testing::Test {
 protected:
  // Three archives are built: a without a password, b with "known" and c with "unknown". A
  // non-archive .ts2 and a .txt are added, which Scan must leave out.
  OfferedTestsTest() {
    fs_create();
    Make("a.ts2", "alpha", "", "first/nsecond");
    Make("b.ts2", "Beta", "known", "");
    Make("c.ts2", "gamma", "unknown", "");
    test::WriteFileBytes(tests / "junk.ts2", "not an archive");
    test::WriteFileBytes(tests / "notes.txt", "x");
  }
  // The folder must exist before Make, because CreateNew writes the archives into it.
  void fs_create() { std::filesystem::create_directories(tests); }
  void Make(const std::string& file, const std::string& caption, const std::string& password,
            const std::string& info) {
    TZipTest zt;
    zt.SetTempBase(dir.path().string());
    ASSERT_TRUE(zt.CreateNew((tests / file).string(), password));
    zt.SetCaption(caption);
    zt.SetTestInfo(info);
  }
  TOfferedTests Offered() {
    // The stored-password lookup knows only b's password. So b opens, c stays locked and a needs
    // none.
    return TOfferedTests(dir.path().string(), [](const std::string& file) {
      return file.ends_with("b.ts2") ? std::string("known") : std::string();
    });
  }
  std::vector<std::string> Captions(const TAvailableTests& t) {
    std::vector<std::string> out;
    for (const auto& x : t) out.push_back(x.Caption);
    return out;
  }

  test::TempDir dir;
  std::filesystem::path tests = dir / "Tests";
};

// Titles are compared without case: gamma > Beta > alpha. A byte compare would put alpha before
// Beta.
TEST_F(OfferedTestsTest, ScanListsOpenableAndLockedTestsByTitleDescending) {
  TOfferedTests offered = Offered();
  offered.Scan(tests.string());
  const auto& items = offered.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Test.Caption, "gamma");
  EXPECT_TRUE(items[0].Locked);
  EXPECT_EQ(items[0].Test.Comment, texts::kLockedComment);
  EXPECT_TRUE(items[0].Test.Password.empty());
  EXPECT_EQ(items[1].Test.Caption, "Beta");
  EXPECT_EQ(items[1].Test.Password, "known");
  EXPECT_EQ(items[2].Test.Caption, "alpha");
  EXPECT_EQ(items[2].Test.Comment, "first\r\nsecond");
}

TEST_F(OfferedTestsTest, WithoutTheChoiceFileEveryUnlockedTestIsOffered) {
  TOfferedTests offered = Offered();
  offered.Scan(tests.string());
  // No choice file exists here, so every unlocked test is chosen and locked c is not.
  offered.RestoreChecks((dir / "NetTests.txt").string());
  EXPECT_EQ(Captions(offered.GetChosenTests()), (std::vector<std::string>{"Beta", "alpha"}));
}

TEST_F(OfferedTestsTest, TheChoiceIsKeptByBareNameAndLockedTestsStayUnchecked) {
  const std::string chosen = (dir / "NetTests.txt").string();
  // "/elsewhere/A.TS2" matches a.ts2 by bare name, ignoring the folder and case. c.ts2 stays
  // unchecked because it is locked, and missing.ts2 matches nothing.
  test::WriteFileBytes(chosen, "/elsewhere/A.TS2\r\nc.ts2\r\nmissing.ts2\r\n");
  TOfferedTests offered = Offered();
  offered.Scan(tests.string());
  offered.RestoreChecks(chosen);
  EXPECT_EQ(Captions(offered.GetChosenTests()), (std::vector<std::string>{"alpha"}));

  // Index 1 is Beta. The file is written in item order, with a CRLF after each name.
  offered.Items()[1].Checked = true;
  ASSERT_TRUE(offered.SaveChecks(chosen));
  EXPECT_EQ(test::ReadFileBytes(chosen), "b.ts2\r\na.ts2\r\n");
}

TEST_F(OfferedTestsTest, ATypedPasswordUnlocksForThisRun) {
  TOfferedTests offered = Offered();
  offered.Scan(tests.string());
  // A wrong password leaves c locked. The right one is stored, and the comment becomes kNoComment
  // because c's info is empty.
  EXPECT_FALSE(offered.Unlock(0, "wrong"));
  EXPECT_TRUE(offered.Items()[0].Locked);
  ASSERT_TRUE(offered.Unlock(0, "unknown"));
  EXPECT_FALSE(offered.Items()[0].Locked);
  EXPECT_EQ(offered.Items()[0].Test.Password, "unknown");
  EXPECT_EQ(offered.Items()[0].Test.Comment, texts::kNoComment);
}

}  // namespace
}  // namespace orv
