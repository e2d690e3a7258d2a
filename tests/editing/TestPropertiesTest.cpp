/*
 * Checks the test properties page. Settings go from the page's controls and back, and edits go
 * through TTestProperties::Apply into the test's archive, where a fresh open must read them again.
 * Each fixture test works in its own temporary folder that holds an options file and a password
 * keeper. MakeTest builds a two-question archive there, Load fills a view, EditsOf turns that view
 * into edits, and Apply writes them or reports the step that stopped it. Failures are provoked by
 * running Apply inside WithWritesFailing, and the archive's bytes are then compared with their
 * state before.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "editing/SettingsControls.h"
#include "editing/TestProperties.h"
#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/ZipArchive.h"
#include "settings/CryptoIniFiles.h"
#include "settings/PassKeeperUnit.h"
#include "support/TempDir.h"
#include "support/WritesFailing.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Builds a single-choice question with two answers, "answer 0" with Prior 10 and "answer 1" with
// Prior -10; the cast fits each value into the answer's 8-bit field.
TTestQuestion Question(std::string text) {
  TTestQuestion q;
  q.QuestType = qtSingle;
  q.Text = std::move(text);
  for (int i = 0; i < 2; ++i) {
    TTestAnswer a;
    a.Prior = static_cast<std::int8_t>(i == 0 ? 10 : -10);
    a.Text = "answer " + std::to_string(i);
    q.Answers.push_back(a);
  }
  return q;
}

// The plain text of a test's "INFO.SYS", read with the test's password.
std::string InfoText(const std::string& file, const std::string& password) {
  ZipReader reader;
  // Each failure returns a marker string in angle brackets instead of failing, so a comparison
  // with the expected text shows in the test output where reading stopped.
  if (reader.Open(file) != ZipResult::Ok) return "<no archive>";
  const ZipEntryInfo* info = reader.Find(kInfoEntry);
  if (!info) return "<no entry>";
  std::string text;
  // The entry is decrypted with the test password behind kTestPasswordPrefix; an empty password
  // still gets the prefix.
  if (reader.Extract(*info, std::string(kTestPasswordPrefix) + password, text) != ZipResult::Ok)
    return "<unreadable>";
  return text;
}

using test::WithWritesFailing;

class TestPropertiesTest : public ::testing::Test {
 protected:
  // Writes an options file at options_, the same path the keeper was given, and sends the shared
  // test_ archive object's temporary files into the tmp folder of the test directory.
  void SetUp() override {
    TCryptoIniFiles ini(options_, 2);
    ini.WriteString("Common", "ProgID", ".abcdf");
    ASSERT_TRUE(ini.Save());
    test_.SetTempBase((dir_ / "tmp").string());
  }

  // A test with two questions and a title, protected by `password`.
  std::string MakeTest(const std::string& name, const std::string& password) {
    const std::string file = (dir_ / name).string();
    TZipTest zt;
    // Uses its own temporary folder, tmp2, so this archive object and test_ do not share temporary
    // files while both work on the same file.
    zt.SetTempBase((dir_ / "tmp2").string());
    EXPECT_TRUE(zt.CreateNew(file, password));
    EXPECT_TRUE(zt.SetCaption(Utf8ToCp1251("Физика")));
    zt.AddQuestion(Question("one"));
    zt.AddQuestion(Question("two"));
    return file;
  }

  // Turns a loaded view into edits that change nothing yet: same name, title and comment, with
  // saving the password allowed. A locked view leaves Settings unset, so Apply gets no settings
  // for a test whose password is unknown.
  TPropertiesEdits EditsOf(const TPropertiesView& v) {
    TPropertiesEdits e;
    e.FileName = v.FileName;
    e.Title = v.Title;
    e.Comment = v.Comment;
    e.SavePassword = true;
    if (!v.Locked) e.Settings = v.Settings;
    return e;
  }

  // dir_ is declared first because members are initialized in declaration order, and options_,
  // keeper_ and the paths below are all built from it.
  TempDir dir_;
  std::string options_ = (dir_ / "ORVNet.cin").string();
  // The keeper stores remembered passwords in kptank.bin and is opened writable, so SetPassword
  // and Apply can change it during a test.
  TPassesKeeper keeper_{(dir_ / "kptank.bin").string(), TPassesKeeper::Writable, options_};
  // Each TTestProperties in these tests works through this archive object.
  TZipTest test_;
};

// Every field of the settings through the page's controls and back, and
// through Apply into the archive and a fresh load.
TEST_F(TestPropertiesTest, EverySettingSurvivesThePageAndTheArchive) {
  // Each case gives the settings stored in the archive and what the page writes back when unused
  // time flags are cleared.
  struct Case {
    const char* what;
    TTestSettings stored;
    TTestSettings expected;  // what the page stores back for a test
  };
  const TTestSettings defaults;
  // 90 seconds is the case named 1 min 30 s; expected equals stored, so the round trip must change
  // nothing.
  const TTestSettings wholeTest{90, true, false, 25, false, true, 5, 3};
  const TTestSettings eachQuestion{125, false, true, 999, true, false, 100, 100};
  // 100 * 60 + 100 = 6100 seconds, with 250 and 300 beyond the up-downs' ranges; all must come
  // back unchanged, so the controls hold these values without clamping them.
  const TTestSettings wide{100 * 60 + 100, false, false, 7, false, false, 250, 300};
  // The last two cases show that -1 and 0 in the first field both count as no global limit, and
  // the two flags after it are dropped under Cleared.
  const Case cases[] = {
      {"defaults", defaults, defaults},
      {"no limits, in order",
       {0, false, false, 1, true, true, 0, -1},
       {0, false, false, 1, true, true, 0, -1}},
      {"whole test 1 min 30 s", wholeTest, wholeTest},
      {"each question, input free", eachQuestion, eachQuestion},
      {"beyond the up-downs' ranges", wide, wide},
      {"flags without a global limit are cleared",
       {-1, true, true, 3, false, false, -1, -1},
       {-1, false, false, 3, false, false, -1, -1}},
      {"... also with no limits",
       {0, true, false, 3, false, false, 2, 1},
       {0, false, false, 3, false, false, 2, 1}},
  };
  // One archive with an empty password serves every case; each case's Apply overwrites the
  // settings the previous case left.
  const std::string file = MakeTest("Physics.ts2", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TTestSettings& want = c.expected;
    // Cleared is the page's mode, and its result must equal expected, which differs from stored
    // only in the last two cases.
    EXPECT_EQ(SettingsFromControls(ControlsFromSettings(c.stored), UnusedTimeFlags::Cleared), want);
    // The options dialog keeps the flags as chosen.
    EXPECT_EQ(SettingsFromControls(ControlsFromSettings(c.stored), UnusedTimeFlags::AsChosen),
              c.stored);

    // A new TTestProperties per case loads the settings the last case applied, so each Apply
    // starts from real stored state.
    TTestProperties props(test_, keeper_);
    TPropertiesEdits edits = EditsOf(props.Load(file));
    // Settings come through the controls just as the page produces them, not straight from the
    // case.
    edits.Settings = SettingsFromControls(ControlsFromSettings(c.stored), UnusedTimeFlags::Cleared);
    ASSERT_TRUE(props.Apply(edits).Ok());
    // A separate TZipTest with its own temp folder reads the file from disk, so the check does not
    // see state held in test_.
    TZipTest fresh;
    fresh.SetTempBase((dir_ / "tmp3").string());
    ASSERT_TRUE(fresh.Open(file, ""));
    TTestSettings read;
    fresh.ReadSettings(read);
    EXPECT_EQ(read, want);
    // A third path: a fresh Load must show the same settings the archive holds.
    EXPECT_EQ(TTestProperties(test_, keeper_).Load(file).Settings, want);
  }
}

TEST_F(TestPropertiesTest, GlobalLimitOfNoTimeIsOneSecond) {
  TSettingsControls c;
  c.Time = TSettingsControls::GlobalLimit;
  c.Minutes = 0;
  c.Seconds = 0;
  // With the global limit chosen, 0 min 0 s is stored as 1 second rather than 0, which the "no
  // limits" cases use for no limit at all.
  EXPECT_EQ(SettingsFromControls(c, UnusedTimeFlags::Cleared).GlobalTimeLimit, 1);
  c.Seconds = 59;
  c.Minutes = 2;
  // 2 min 59 s gives 2 * 60 + 59 = 179 seconds.
  EXPECT_EQ(SettingsFromControls(c, UnusedTimeFlags::Cleared).GlobalTimeLimit, 179);
  TTestSettings s;
  s.GlobalTimeLimit = 1;
  // The reverse direction: 1 second is shown as the global limit with 0 min 1 s.
  const TSettingsControls shown = ControlsFromSettings(s);
  EXPECT_EQ(shown.Time, TSettingsControls::GlobalLimit);
  EXPECT_EQ(shown.Minutes, 0);
  EXPECT_EQ(shown.Seconds, 1);
}

TEST_F(TestPropertiesTest, EnablingRules) {
  struct Case {
    const char* what;
    TSettingsControls::TimeLimit time;
    bool wholeTest, showAnswer, hideAfter, allowSkip, limitSkip;
    // Expected enabling, in the order of the fields compared below: LimitFields, NoLimitForInput,
    // HideAfter, HideSeconds, LimitSkip, SkipCount.
    TSettingsEnabling expected;
  };
  // Across these cases, LimitFields is on only with a global limit, NoLimitForInput only with a
  // global limit per question, HideAfter follows ShowAnswer, HideSeconds needs both ShowAnswer and
  // HideAfter, LimitSkip follows AllowSkip, and SkipCount needs both AllowSkip and LimitSkip.
  const Case cases[] = {
      {"question limits, answers hidden, no skipping",
       TSettingsControls::QuestionLimits,
       false,
       false,
       true,
       false,
       true,
       {false, false, false, false, false, false}},
      {"global for each question",
       TSettingsControls::GlobalLimit,
       false,
       true,
       false,
       true,
       false,
       {true, true, true, false, true, false}},
      {"global for the whole test",
       TSettingsControls::GlobalLimit,
       true,
       true,
       true,
       true,
       true,
       {true, false, true, true, true, true}},
      {"no limits",
       TSettingsControls::NoLimit,
       false,
       true,
       true,
       false,
       true,
       {false, false, true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fields the case does not list keep their TSettingsControls defaults.
    TSettingsControls controls;
    controls.Time = c.time;
    controls.WholeTest = c.wholeTest;
    controls.ShowAnswer = c.showAnswer;
    controls.HideAfter = c.hideAfter;
    controls.AllowSkip = c.allowSkip;
    controls.LimitSkip = c.limitSkip;
    const TSettingsEnabling e = SettingsEnabling(controls);
    EXPECT_EQ(e.LimitFields, c.expected.LimitFields);
    EXPECT_EQ(e.NoLimitForInput, c.expected.NoLimitForInput);
    EXPECT_EQ(e.HideAfter, c.expected.HideAfter);
    EXPECT_EQ(e.HideSeconds, c.expected.HideSeconds);
    EXPECT_EQ(e.LimitSkip, c.expected.LimitSkip);
    EXPECT_EQ(e.SkipCount, c.expected.SkipCount);
  }
}

TEST_F(TestPropertiesTest, LoadsWhatTheDialogShows) {
  const std::string file = MakeTest("Physics.ts2", "pw");
  // The keeper knows the password but is told not to keep it (false), so the test unlocks while
  // PasswordKept stays false.
  keeper_.SetPassword(file, "pw", false);
  TTestProperties props(test_, keeper_);
  const TPropertiesView& v = props.Load(file);
  EXPECT_FALSE(v.Locked);
  // The view shows only the file's name, not its folder.
  EXPECT_EQ(v.FileName, "Physics.ts2");
  EXPECT_EQ(v.Title, Utf8ToCp1251("Физика"));
  EXPECT_EQ(v.QuestCount, 2);
  // Size is the archive's size on disk; Compression is only checked to be positive.
  EXPECT_EQ(v.Size, fs::file_size(file));
  EXPECT_GT(v.Compression, 0);
  EXPECT_TRUE(props.PasswordPresent());
  EXPECT_TRUE(props.SavePasswordEnabled());
  EXPECT_FALSE(props.PasswordKept());
}

// A test whose password nobody knows shows and changes only its title and
// file name: its settings and comment stay exactly as they were.
TEST_F(TestPropertiesTest, LockedTestChangesOnlyTitleAndFileName) {
  const std::string file = MakeTest("Secret.ts2", "secret");
  {
    // Opens with the password to write a comment into INFO.SYS; the keeper never learns this
    // password, so Load below finds the test locked.
    TZipTest zt;
    zt.SetTempBase((dir_ / "tmp2").string());
    ASSERT_TRUE(zt.Open(file, "secret"));
    ASSERT_TRUE(zt.SetTestInfo("author"));
  }
  // The decrypted INFO.SYS text before Apply, compared in full afterwards.
  const std::string infoBefore = InfoText(file, "secret");
  ASSERT_NE(infoBefore.find("author"), std::string::npos);

  TTestProperties props(test_, keeper_);
  const TPropertiesView& v = props.Load(file);
  // A locked view still shows the title, but QuestCount reads 0 although the archive holds 2
  // questions.
  ASSERT_TRUE(v.Locked);
  EXPECT_EQ(v.Title, Utf8ToCp1251("Физика"));
  EXPECT_EQ(v.QuestCount, 0);
  EXPECT_TRUE(props.PasswordPresent());
  EXPECT_FALSE(props.SavePasswordEnabled());

  TPropertiesEdits edits;
  edits.FileName = "Renamed";
  edits.Title = "New title";
  // Comment and Settings are filled in on purpose: Apply must ignore both for a locked test while
  // it still renames and retitles.
  edits.Comment = "overwritten?";
  TTestSettings other;
  other.QuestsCount = 1;
  other.GlobalTimeLimit = 0;
  edits.Settings = other;
  const TApplyResult r = props.Apply(edits);
  ASSERT_TRUE(r.Ok()) << r.Detail;
  // "Renamed" gets the .ts2 extension added, and the old file must be gone.
  const std::string renamed = (dir_ / "Renamed.ts2").string();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(props.FullFileName(), renamed);
  EXPECT_EQ(InfoText(renamed, "secret"), infoBefore);
  TZipTest check;
  check.SetTempBase((dir_ / "tmp3").string());
  ASSERT_TRUE(check.Open(renamed, "secret"));
  EXPECT_EQ(check.GetCaption(), "New title");
  EXPECT_EQ(check.QuestCount(), 2);
  // A locked test's password never reaches the keeper, also under the new name.
  EXPECT_TRUE(keeper_.GetPassword(renamed).empty());
}

TEST_F(TestPropertiesTest, FileNameChecksAndExtension) {
  // A colon makes the name impossible to create; the message quotes the name as typed.
  EXPECT_EQ(CheckTestFileName("a:b"),
            Utf8ToCp1251("Файл с именем \"a:b\" невозможно создать! Введите другое имя файла."));
  EXPECT_EQ(CheckTestFileName(""),
            Utf8ToCp1251("Поле ввода имени файла не заполнено! Введите имя файла."));
  // Cyrillic letters and a space are accepted: an empty result means no error.
  EXPECT_EQ(CheckTestFileName("Тест 1"), "");
  EXPECT_EQ(WithTestExtension("Physics"), "Physics.ts2");
  EXPECT_EQ(WithTestExtension("Physics.ts2"), "Physics.ts2");
  // The extension check is case-sensitive: ".TS2" is not taken as the extension, so ".ts2" is
  // appended.
  EXPECT_EQ(WithTestExtension("Physics.TS2"), "Physics.TS2.ts2");
}

// A rename onto another test is refused before anything changes; the rename
// itself never replaces a file, also one that appears after the check.
TEST_F(TestPropertiesTest, RenameNeverReplacesAnotherTest) {
  const std::string a = MakeTest("A.ts2", "");
  const std::string b = MakeTest("B.ts2", "");
  const std::string bBytes = ReadFileBytes(b);
  TTestProperties props(test_, keeper_);
  TPropertiesEdits edits = EditsOf(props.Load(a));
  // "B" becomes B.ts2, the file that already exists.
  edits.FileName = "B";
  edits.Title = "changed";
  const TApplyResult r = props.Apply(edits);
  // Failed names the step that stopped Apply; the title edit is not applied either, as Title() and
  // Applied() show below.
  EXPECT_EQ(r.Failed, ApplyStep::FileName);
  EXPECT_EQ(r.Message,
            Utf8ToCp1251("Файл с именем \"B.ts2\" уже существует! Введите другое имя файла."));
  EXPECT_EQ(r.Caption, Utf8ToCp1251("Ошибка при заполнении"));
  EXPECT_EQ(ReadFileBytes(b), bBytes);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(props.Title(), Utf8ToCp1251("Физика"));
  EXPECT_FALSE(props.Applied());

  std::string detail;
  // Called directly, the rename reports TargetExists and leaves both files in place.
  EXPECT_EQ(RenameNoReplace(a, b, detail), RenameResult::TargetExists);
  EXPECT_EQ(ReadFileBytes(b), bBytes);
  EXPECT_TRUE(fs::exists(a));
  // A missing source gives Failed with a non-empty detail text.
  EXPECT_EQ(RenameNoReplace((dir_ / "missing").string(), (dir_ / "C").string(), detail),
            RenameResult::Failed);
  EXPECT_FALSE(detail.empty());
}

// On this system file names differ by letter case: a change of case alone
// renames the file, and refuses when another test has that name.
TEST_F(TestPropertiesTest, CaseOnlyChangeRenames) {
  const std::string lower = MakeTest("physics.ts2", "pw");
  // Here the password is kept (true), so the rename must carry both the password and its kept flag
  // to the new name.
  keeper_.SetPassword(lower, "pw", true);
  TTestProperties props(test_, keeper_);
  TPropertiesEdits edits = EditsOf(props.Load(lower));
  // Only the letter case differs from physics.ts2.
  edits.FileName = "Physics.ts2";
  ASSERT_TRUE(props.Apply(edits).Ok());
  const std::string upper = (dir_ / "Physics.ts2").string();
  EXPECT_TRUE(fs::exists(upper));
  EXPECT_FALSE(fs::exists(lower));
  EXPECT_EQ(keeper_.GetPassword(upper), "pw");
  EXPECT_TRUE(keeper_.IsKept(upper));

  // A third test at PHYSICS.ts2 now exists, so renaming the same props to that name fails at the
  // FileName step.
  MakeTest("PHYSICS.ts2", "");
  edits.FileName = "PHYSICS.ts2";
  EXPECT_EQ(props.Apply(edits).Failed, ApplyStep::FileName);
}

TEST_F(TestPropertiesTest, TitleCommentPasswordAndRenameTogether) {
  const std::string file = MakeTest("Old.ts2", "");
  TTestProperties props(test_, keeper_);
  TPropertiesEdits edits = EditsOf(props.Load(file));
  EXPECT_FALSE(props.PasswordPresent());
  // A pending password already counts as present before Apply writes it.
  props.SetPendingPassword("new");
  EXPECT_TRUE(props.PasswordPresent());
  edits.Title = Utf8ToCp1251("Химия");
  // The check below expects GetTestInfo to return this CR LF as "/n".
  edits.Comment = "line 1\r\nline 2";
  edits.FileName = "New";
  edits.SavePassword = true;
  ASSERT_TRUE(props.Apply(edits).Ok());
  const std::string renamed = (dir_ / "New.ts2").string();
  EXPECT_EQ(props.FullFileName(), renamed);
  EXPECT_EQ(keeper_.GetPassword(renamed), "new");
  EXPECT_TRUE(keeper_.IsKept(renamed));
  TZipTest check;
  check.SetTempBase((dir_ / "tmp3").string());
  // The old empty password no longer opens the archive.
  EXPECT_FALSE(check.Open(renamed, ""));
  ASSERT_TRUE(check.Open(renamed, "new"));
  EXPECT_EQ(check.GetCaption(), Utf8ToCp1251("Химия"));
  EXPECT_EQ(check.GetTestInfo(), "line 1/nline 2");

  // An empty new password removes the protection and the remembered pair.
  TTestProperties again(test_, keeper_);
  edits = EditsOf(again.Load(renamed));
  again.SetPendingPassword("");
  EXPECT_FALSE(again.PasswordPresent());
  ASSERT_TRUE(again.Apply(edits).Ok());
  // The same check object now opens the archive without a password.
  EXPECT_TRUE(check.Open(renamed, ""));
  EXPECT_FALSE(keeper_.IsKept(renamed));
  EXPECT_FALSE(again.PasswordPresent());
}

// A repack that cannot be written leaves the test and the keeper as they
// were, and says so.
TEST_F(TestPropertiesTest, FailedPasswordChangeLeavesTestAndKeeper) {
  const std::string file = MakeTest("Physics.ts2", "old");
  // The old password is kept in the keeper, so a failed Apply must leave it there.
  keeper_.SetPassword(file, "old", true);
  const std::string before = ReadFileBytes(file);
  TTestProperties props(test_, keeper_);
  const TPropertiesEdits edits = EditsOf(props.Load(file));
  props.SetPendingPassword("new");

  // Apply runs while writes fail, so the repacked archive for the new password cannot be written.
  const TApplyResult r = WithWritesFailing([&] { return props.Apply(edits); });

  EXPECT_EQ(r.Failed, ApplyStep::Password);
  // rfind(prefix, 0) == 0 checks only that the message starts with this text, since the archive's
  // own error text follows it; Cp1251ToUtf8 makes the failure output readable.
  EXPECT_EQ(r.Message.rfind(Utf8ToCp1251("Не удалось изменить пароль теста."), 0), 0u)
      << Cp1251ToUtf8(r.Message);
  EXPECT_EQ(keeper_.GetPassword(file), "old");
  EXPECT_EQ(ReadFileBytes(file), before);
  // The pending password survives the failure, so the same edits can be applied again.
  ASSERT_TRUE(props.PendingPassword().has_value());

  // Once the disk takes it, the same Apply changes both.
  ASSERT_TRUE(props.Apply(edits).Ok());
  EXPECT_EQ(keeper_.GetPassword(file), "new");
  TZipTest check;
  check.SetTempBase((dir_ / "tmp3").string());
  EXPECT_TRUE(check.Open(file, "new"));
}

// Every archive operation of Apply that fails is reported with the archive's
// text, and stops there: the test stays as it was.
TEST_F(TestPropertiesTest, FailedArchiveWritesAreReported) {
  struct Case {
    const char* what;
    ApplyStep step;
    const char* message;  // the start of the message
  };
  const Case cases[] = {
      {"settings", ApplyStep::Settings, "Не удалось сохранить настройки теста."},
      {"title", ApplyStep::Title, "Не удалось сохранить название теста."},
      {"comment", ApplyStep::Comment, "Не удалось сохранить комментарий теста."},
  };
  const std::string file = MakeTest("Physics.ts2", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read again for each case, because each case's failure must leave the file as the loop found
    // it.
    const std::string before = ReadFileBytes(file);
    TTestProperties props(test_, keeper_);
    TPropertiesEdits edits = EditsOf(props.Load(file));
    // Each case changes one field from the loaded view: the settings' question count, the title,
    // or the comment.
    if (c.step == ApplyStep::Settings) edits.Settings->QuestsCount = 3;
    if (c.step == ApplyStep::Title) edits.Title = "other";
    if (c.step == ApplyStep::Comment) edits.Comment = "other";
    const TApplyResult r = WithWritesFailing([&] { return props.Apply(edits); });
    EXPECT_EQ(r.Failed, c.step);
    EXPECT_EQ(r.Message.rfind(Utf8ToCp1251(c.message), 0), 0u) << Cp1251ToUtf8(r.Message);
    // These archive failures use another caption than the FileName refusal in
    // RenameNeverReplacesAnotherTest.
    EXPECT_EQ(r.Caption, Utf8ToCp1251("Ошибка!"));
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_FALSE(props.Applied());
  }
}

TEST(NewPasswordRules, OldPasswordExactlyAndConfirmation) {
  struct Case {
    const char* current;
    const char* typed;
    bool open;
  };
  // The old password must match exactly: a prefix, another letter case or a trailing space keep
  // the new password fields closed; an empty current password opens them with nothing typed.
  const Case cases[] = {
      {"", "", true},
      {"secret", "", false},
      {"secret", "secre", false},
      {"secret", "Secret", false},
      {"secret", "secret ", false},
      {"secret", "secret", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NewPasswordFieldsOpen(c.current, c.typed), c.open) << c.current << " / " << c.typed;
  EXPECT_EQ(CheckNewPasswordConfirmation("a", "a"), "");
  // Two empty fields also confirm, and the comparison is case-sensitive.
  EXPECT_EQ(CheckNewPasswordConfirmation("", ""), "");
  EXPECT_EQ(CheckNewPasswordConfirmation("a", "A"),
            Utf8ToCp1251("Подтверждение пароля неверно! Попробуйте еще раз"));
}

}  // namespace
}  // namespace orv
