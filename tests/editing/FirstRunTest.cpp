/*
 * Checks FirstRun against a suite folder inside a temporary directory: a folder that does not
 * exist yet, an installation with remembered passwords, one with an empty keeper, and a path that
 * is a plain file. The fixture's Installed helper writes options with non-default values and a
 * keeper filed under a fresh program identifier, so a later FirstRun can be compared against that
 * state. Each test fills a TFirstRunRequest, calls FirstRun, and then checks both the result
 * fields and the files left in the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "editing/FirstRun.h"
#include "model/Cp1251.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;

class FirstRunTest : public ::testing::Test {
 protected:
  // Joins a name onto the suite folder. The folder itself is only created by Installed or by
  // FirstRun.
  std::string File(std::string_view name) const { return (folder_ / name).string(); }

  // An installation that has run before: options with a non-default value and
  // a keeper with `count` remembered passwords.
  void Installed(int count) {
    fs::create_directories(folder_);
    TGlobalOptions options;
    // Loading before saving starts from whatever LoadOptions yields for this path, so only
    // BonusSystem and Unlock are known to differ from those values.
    LoadOptions(options, File("ORVNet.cin"));
    options.BonusSystem = 5;
    options.Unlock = "old admin";
    ASSERT_TRUE(SaveOptions(options, File("ORVNet.cin")));
    // progId_ keeps the identifier written now, before the keeper is filled, so the tests can tell
    // whether FirstRun kept it or replaced it.
    progId_ = NewProgID(File("ORVNet.cin"));
    TPassesKeeper keeper(File("kptank.bin"), TPassesKeeper::Writable, File("ORVNet.cin"));
    // Entry i is stored under T<i>.ts2 with password p<i>; count 2 gives T0.ts2/p0 and T1.ts2/p1.
    for (int i = 0; i < count; ++i)
      keeper.SetPassword("T" + std::to_string(i) + ".ts2", "p" + std::to_string(i), true);
    ASSERT_TRUE(keeper.Save());
  }

  TempDir dir_;
  // Neither directory level below the temporary directory is made by the fixture, so FreshFolder
  // sees FirstRun make the folder itself.
  fs::path folder_ = dir_ / "suite" / "orvnet";
  std::string progId_;
};

TEST_F(FirstRunTest, FreshFolder) {
  int desktopCalls = 0;
  TFirstRunRequest request;
  request.SuiteFolder = folder_.string();
  request.AdminPassword = Utf8ToCp1251("пароль");
  // Counting calls proves the callback runs exactly once; on success its error argument is left
  // alone.
  request.WriteDesktopEntries = [&](std::string&) {
    ++desktopCalls;
    return true;
  };
  const TFirstRunResult r = FirstRun(request);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_TRUE(fs::is_directory(folder_));
  TGlobalOptions options;
  LoadOptions(options, File("ORVNet.cin"));
  EXPECT_EQ(options.Unlock, Utf8ToCp1251("пароль"));
  EXPECT_TRUE(r.NewProgID);
  EXPECT_EQ(ReadProgID(File("ORVNet.cin")), r.ProgID);
  // The identifier must be a dot followed by 5 to 10 lowercase letters, with 'e' excluded from the
  // set.
  EXPECT_TRUE(std::regex_match(r.ProgID, std::regex("\\.[a-df-z]{5,10}"))) << r.ProgID;
  // No keeper file existed, so there is nothing to count and nothing to remove.
  EXPECT_EQ(r.KeeperPasswords, 0);
  EXPECT_FALSE(r.KeeperRemoved);
  EXPECT_EQ(desktopCalls, 1);
  EXPECT_TRUE(r.DesktopWritten);
}

// Remembered passwords are removed only with consent; kept, they stay
// readable, because the installation identifier they are filed under stays.
TEST_F(FirstRunTest, KeeperWithPasswordsNeedsConsent) {
  Installed(2);
  const std::string keeperBytes = ReadFileBytes(File("kptank.bin"));
  TFirstRunRequest request;
  request.SuiteFolder = folder_.string();
  request.AdminPassword = "";
  // The empty admin password replaces "old admin" as Unlock, while the other option values
  // survive.
  TFirstRunResult r = FirstRun(request);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.KeeperPasswords, 2);
  EXPECT_FALSE(r.KeeperRemoved);
  EXPECT_FALSE(r.NewProgID);
  EXPECT_EQ(ReadProgID(File("ORVNet.cin")), progId_);
  // Without consent the keeper file stays byte for byte, and its entry T1.ts2 still reads back as
  // p1.
  EXPECT_EQ(ReadFileBytes(File("kptank.bin")), keeperBytes);
  TPassesKeeper kept(File("kptank.bin"), TPassesKeeper::ReadOnly, File("ORVNet.cin"));
  EXPECT_EQ(kept.GetPassword("T1.ts2"), "p1");
  TGlobalOptions options;
  LoadOptions(options, File("ORVNet.cin"));
  EXPECT_EQ(options.Unlock, "");
  EXPECT_EQ(options.BonusSystem, 5);  // the other values as they were

  // A second run on the same folder with consent deletes the keeper and writes a new identifier.
  // KeeperPasswords still reports the 2 entries found before removal.
  request.ForgetPasswords = true;
  r = FirstRun(request);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.KeeperPasswords, 2);
  EXPECT_TRUE(r.KeeperRemoved);
  EXPECT_FALSE(fs::exists(File("kptank.bin")));
  EXPECT_TRUE(r.NewProgID);
  EXPECT_NE(ReadProgID(File("ORVNet.cin")), progId_);
}

TEST_F(FirstRunTest, EmptyKeeperIsRemovedAndDesktopFailureIsSaid) {
  // Saves a keeper holding no passwords, so the file exists but is empty of entries.
  Installed(0);
  ASSERT_TRUE(fs::exists(File("kptank.bin")));
  TFirstRunRequest request;
  request.SuiteFolder = folder_.string();
  request.AdminPassword = "x";
  // A failing desktop callback does not fail the run: r.Ok stays true and its error text comes
  // back as DesktopError.
  request.WriteDesktopEntries = [](std::string& error) {
    error = "no applications folder";
    return false;
  };
  const TFirstRunResult r = FirstRun(request);
  ASSERT_TRUE(r.Ok) << r.Error;
  // An empty keeper is removed even though ForgetPasswords was not set.
  EXPECT_TRUE(r.KeeperRemoved);
  EXPECT_FALSE(fs::exists(File("kptank.bin")));
  EXPECT_FALSE(r.DesktopWritten);
  EXPECT_EQ(r.DesktopError, "no applications folder");
}

TEST_F(FirstRunTest, SuiteFolderThatIsAFile) {
  fs::create_directories(folder_.parent_path());
  // A plain file sits where the folder should be. FirstRun must fail with a message containing
  // "cannot be made" and leave the file's bytes as they were.
  test::WriteFileBytes(folder_, "not a folder");
  TFirstRunRequest request;
  request.SuiteFolder = folder_.string();
  const TFirstRunResult r = FirstRun(request);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("cannot be made"), std::string::npos) << r.Error;
  EXPECT_EQ(ReadFileBytes(folder_), "not a folder");
}

}  // namespace
}  // namespace orv
