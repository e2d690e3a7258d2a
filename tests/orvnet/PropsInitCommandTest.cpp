// "orvnet test props" and "orvnet init": the Editor's properties dialog and
// first run without windows, through the same core code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// Each test gets a home folder of its own. SetUp runs "orvnet init" there and then makes
// Physics.ts2 with no password. Run adds "--home" for that folder, so every command acts on this
// suite and not on the user's.
class PropsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If init fails, ASSERT ends SetUp before the test file is made, and the test body does not
    // run.
    ASSERT_EQ(Run({"init"}).exitCode, 0);
    test_ = MakeTest("Physics.ts2", "");
  }
  // The caption is stored right after CreateNew, with no Open between them. EXPECT is used here
  // and not ASSERT because gtest's fatal assertions cannot appear in a function that returns a
  // value, so on failure the path is still returned.
  std::string MakeTest(const std::string& name, const std::string& password) {
    const std::string file = (home_ / name).string();
    TZipTest t;
    t.SetTempBase((home_ / "tmp").string());
    EXPECT_TRUE(t.CreateNew(file, password));
    EXPECT_TRUE(t.SetCaption(Utf8ToCp1251("Физика")));
    return file;
  }
  // "--home" goes after the caller's arguments. The input string is fed to the command's standard
  // input, for example a "--password-stdin" line.
  test::CliResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("--home");
    args.push_back(home_.path().string());
    return test::RunOrvnet(args, input);
  }
  // These are where the tests read back what the commands wrote: the options file and the password
  // keeper inside home_.
  std::string Options() const { return (home_ / "ORVNet.cin").string(); }
  std::string Keeper() const { return (home_ / "kptank.bin").string(); }

  // home_ must stay declared before dataHome_. Members are built in declaration order, and
  // dataHome_'s initializer reads home_'s path.
  test::TempDir home_;
  // The first run adds the programs to the desktop's menu: here, to a
  // desktop of the test's own.
  test::EnvVar dataHome_{"XDG_DATA_HOME", (home_ / "data").string()};
  std::string test_;
};

// No settings were ever written to this test, so QuestsCount shows the default of 10. With no
// password set, Password reads "absent".
TEST_F(PropsCommandTest, ShowsThePropertiesAsJson) {
  const test::CliResult r = Run({"test", "props", test_, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["TestFileName"], test_);
  EXPECT_EQ(j["Caption"], "Физика");
  EXPECT_EQ(j["Locked"], false);
  EXPECT_EQ(j["TestQuestCount"], 0);
  EXPECT_EQ(j["FileSize"], fs::file_size(test_));
  EXPECT_EQ(j["Password"], "absent");
  EXPECT_EQ(j["TestSettings"]["QuestsCount"], 10);
}

// Title, comment, name, password and two settings change in a single call. The password comes from
// standard input, and --keep-password also stores it in the keeper.
TEST_F(PropsCommandTest, ChangesEverythingOnce) {
  const test::CliResult r =
      Run({"test", "props", test_, "--title", "Химия", "--comment", "автор\nкафедра", "--rename",
           "Chemistry", "--password-stdin", "--keep-password", "--settings", "GlobalTimeLimit=0",
           "QuestsCount=5"},
          "новый\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string renamed = (home_ / "Chemistry.ts2").string();
  EXPECT_FALSE(fs::exists(test_));
  TZipTest t;
  t.SetTempBase((home_ / "tmp").string());
  // Open failing with the empty password proves that the new password was actually set.
  EXPECT_FALSE(t.Open(renamed, ""));
  ASSERT_TRUE(t.Open(renamed, Utf8ToCp1251("новый")));
  EXPECT_EQ(t.GetCaption(), Utf8ToCp1251("Химия"));
  // The comment's line break is stored as the two characters "/n", not as a newline.
  EXPECT_EQ(t.GetTestInfo(), Utf8ToCp1251("автор/nкафедра"));
  TTestSettings s;
  t.ReadSettings(s);
  EXPECT_EQ(s.GlobalTimeLimit, 0);
  EXPECT_EQ(s.QuestsCount, 5);
  // The keeper has the password under the new name, not under the old one.
  TPassesKeeper keeper(Keeper(), TPassesKeeper::ReadOnly, Options());
  EXPECT_EQ(keeper.GetPassword(renamed), Utf8ToCp1251("новый"));

  // Shown with the remembered password.
  const test::CliResult shown = Run({"test", "props", renamed});
  // No password is given here, so the test can only be read through the keeper's remembered one.
  EXPECT_NE(shown.out.find("password: present\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("questions: 0\n"), std::string::npos) << shown.out;
}

// Refused changes leave the test as it was and say why.
TEST_F(PropsCommandTest, RefusalsChangeNothing) {
  // Taken.ts2 makes the rename to "Taken" collide with an existing file. Locked.ts2 has a password
  // that the commands below are never told. junk.ts2 is not a test at all.
  MakeTest("Taken.ts2", "");
  const std::string locked = MakeTest("Locked.ts2", "secret");
  test::WriteFileBytes(home_ / "junk.ts2", "not a test");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {{"--rename", "Taken"}, "", "Файл с именем \"Taken.ts2\" уже существует!"},
      {{"--rename", "a:b"}, "", "Файл с именем \"a:b\" невозможно создать!"},
      {{"--rename", ""}, "", "Поле ввода имени файла не заполнено!"},
      {{"--settings", "Nonsense=1"}, "", "unknown setting 'Nonsense'"},
      {{"--settings", "QuestsCount=0"}, "", "QuestsCount"},
      {{"--password", "p"}, "", "--password"},
      {{"--password-stdin"}, "", "standard input holds no password"},
      {{"--title", "x", "stray"}, "", "unexpected argument 'stray'"},
  };
  // The test's bytes must match this copy after every refused case. A refusal must therefore be
  // found before anything is written.
  const std::string before = ReadFileBytes(test_);
  for (const Case& c : cases) {
    std::vector<std::string> args{"test", "props", test_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CliResult r = Run(args, c.input);
    // Every case has at least one argument, so c.args[0] is always there to label a failure.
    EXPECT_EQ(r.exitCode, 1) << c.args[0];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args[0] << ": " << r.err;
    EXPECT_EQ(ReadFileBytes(test_), before) << c.args[0];
  }
  const std::string lockedBefore = ReadFileBytes(locked);
  // Without its password, Locked.ts2 takes only --title and --rename, so --comment is refused.
  const test::CliResult r = Run({"test", "props", locked, "--comment", "x"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("only --title and --rename"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(locked), lockedBefore);
  const test::CliResult junk = Run({"test", "props", (home_ / "junk.ts2").string()});
  EXPECT_EQ(junk.exitCode, 1);
  EXPECT_EQ(ReadFileBytes(home_ / "junk.ts2"), "not a test");
}

// A locked test still takes a new title and name.
TEST_F(PropsCommandTest, LockedTestTakesTitleAndName) {
  const std::string locked = MakeTest("Locked.ts2", "secret");
  // Showing a protected test without its password still succeeds, and the output marks it as
  // locked.
  const test::CliResult shown = Run({"test", "props", locked});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("locked:"), std::string::npos) << shown.out;
  const test::CliResult r = Run({"test", "props", locked, "--title", "Новое", "--rename", "Open"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  TZipTest t;
  t.SetTempBase((home_ / "tmp").string());
  // Opening with "secret" proves the title and rename kept the password the test already had.
  ASSERT_TRUE(t.Open((home_ / "Open.ts2").string(), "secret"));
  EXPECT_EQ(t.GetCaption(), Utf8ToCp1251("Новое"));
}

TEST_F(PropsCommandTest, InitKeepsRememberedPasswordsUnlessTold) {
  const std::string file = MakeTest("Secret.ts2", "pw");
  ASSERT_EQ(Run({"keeper", "set", file}, "pw\n").exitCode, 0);
  // The program ID is remembered so the re-init below can be checked to keep it, and the forget
  // step to change it.
  const std::string progId = ReadProgID(Options());

  // The setup's first run wrote the test files' type for this user.
  EXPECT_TRUE(fs::exists(home_ / "data" / "mime" / "packages" / "orvnet.xml"));
  // The first run in SetUp wrote the MIME type under XDG_DATA_HOME. Removing it lets the check
  // further down show that "--no-desktop" writes nothing there.
  fs::remove_all(home_ / "data");

  // A second init, with an admin password read from standard input. It keeps the one remembered
  // password and the program ID, and stores the admin password as Unlock in Windows-1251.
  test::CliResult r = Run({"init", "--admin-password-stdin", "--no-desktop"}, "админ\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("remembered test passwords: 1 kept"), std::string::npos) << r.out;
  EXPECT_EQ(ReadProgID(Options()), progId);
  TGlobalOptions options;
  LoadOptions(options, Options());
  EXPECT_EQ(options.Unlock, Utf8ToCp1251("админ"));
  EXPECT_EQ(Run({"keeper", "list"}).out, "Secret.ts2\n");
  EXPECT_FALSE(fs::exists(home_ / "data"));

  // --forget-passwords deletes the keeper file, gives a new program ID and clears Unlock. The same
  // options object is loaded again, so the empty Unlock is the value in the file.
  r = Run({"init", "--forget-passwords"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("1 removed"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(Keeper()));
  EXPECT_NE(ReadProgID(Options()), progId);
  LoadOptions(options, Options());
  EXPECT_EQ(options.Unlock, "");
}

}  // namespace
}  // namespace orv
