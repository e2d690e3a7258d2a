// The Editor's test list without windows: the fill with its icons, the sort,
// and every action's success and failure, with failures made in the file
// system (a file where a folder should be, a source that disappears, a disk
// that fills up, a folder where a test was).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "editing/TestList.h"
#include "editing/TestListTexts.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Builds a question with two answers, valued 10 and -10, whose texts are the question text
// followed by " 0" and " 1". This gives at least one positive value.
TTestQuestion Question(const std::string& text) {
  TTestQuestion q;
  q.Text = text;
  for (int i = 0; i < 2; ++i) {
    TTestAnswer a;
    a.Text = text + " " + std::to_string(i);
    a.Prior = static_cast<std::int8_t>(i == 0 ? 10 : -10);
    q.Answers.push_back(a);
  }
  return q;
}

// Each test gets a fresh temporary folder holding a "Tests" folder, a password store file and a
// temporary folder. The list works against those paths through the options, keeper and shared
// archive object it is built on.
class TestListTest : public ::testing::Test {
 protected:
  TestListTest()
      : keeper((dir / "kptank.bin").string(), TPassesKeeper::Writable,
               (dir / "ORVNet.cin").string()),
        list(options, keeper, shared) {
    // Both folders end with '/', because InTests and the list join file names straight onto
    // TestDir.
    options.TestDir = (dir / "Tests").string() + "/";
    options.TmpDir = (dir / "tmp").string() + "/";
    fs::create_directories(dir / "Tests");
    shared.SetTempBase(options.TmpDir);
    shared.ShowDisabled = true;
  }
  // Lifts any write-failure limit, so a test that stops between setting the limit and resetting it
  // does not make the next test's writes fail.
  ~TestListTest() override { SetWriteFailureAfter(std::nullopt); }

  // A test with `questions` questions; its password is `password`.
  std::string MakeTest(const fs::path& file, const std::string& title, int questions = 0,
                       const std::string& password = {}) {
    TZipTest zt;
    zt.SetTempBase((dir / "maker").string());
    EXPECT_TRUE(zt.CreateNew(file.string(), password));
    EXPECT_TRUE(zt.SetCaption(title));
    for (int i = 0; i < questions; ++i) zt.AddQuestion(Question("q" + std::to_string(i)));
    return file.string();
  }
  std::string InTests(const std::string& name) const { return options.TestDir + name; }
  // A test titled "T" whose file still holds bytes its last change replaced:
  // its live content outweighs them, so no compaction dropped them.
  std::string MakeAppendedTest(const fs::path& file, const std::string& password = {}) {
    // The 40000-byte question is written first, then another question and the caption are written
    // again. The file then holds bytes that later writes replaced, which DeadBytes reports.
    MakeTest(file, "T", 0, password);
    TZipTest zt;
    zt.SetTempBase((dir / "maker").string());
    EXPECT_TRUE(zt.Open(file.string(), password));
    std::string text;
    for (int i = 0; text.size() < 40000; ++i) text += "line " + std::to_string(i * 7919) + " ";
    zt.AddQuestion(Question(text));
    zt.AddQuestion(Question("q1"));
    EXPECT_TRUE(zt.SetCaption("T"));
    // Tests of copying depend on this: a copy can only be shown to drop replaced bytes if the
    // original has some.
    EXPECT_GT(zt.DeadBytes(), 0u);
    return file.string();
  }

  // Captions in the list's current row order, so sort results can be compared as one vector.
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto& item : list.Items()) titles.push_back(item.Caption);
    return titles;
  }

  TempDir dir;
  TGlobalOptions options;
  TPassesKeeper keeper;
  TZipTest shared;
  TEditorTestList list;
};

// Of the seven candidates only four are listed. damaged.ts2 is not an archive, other.tsx has
// another extension, and folder.ts2 is a folder. The test inside that folder is not listed either,
// so Fill does not descend into subfolders.
TEST_F(TestListTest, FillListsTestsWithTheirIconsAndLeavesOutWhatIsNoTest) {
  MakeTest(InTests("open.ts2"), "Open", 2);
  MakeTest(InTests("known.ts2"), "Known", 1, "secret");
  MakeTest(InTests("locked.ts2"), "Locked", 3, "hidden");
  MakeTest(InTests("UPPER.TS2"), "Upper", 1);
  // Stores the password under the bare file name with the third argument true, which lets Fill
  // open known.ts2 and mark it tiPassKnown.
  keeper.SetPassword("known.ts2", "secret", true);
  WriteFileBytes(dir / "Tests" / "damaged.ts2", std::string(300, 'x'));
  MakeTest(dir / "Tests" / "other.tsx", "Not listed");
  fs::create_directories(dir / "Tests" / "folder.ts2");
  MakeTest(dir / "Tests" / "folder.ts2" / "inside.ts2", "In a subfolder");

  list.Fill();

  ASSERT_EQ(list.Count(), 4);
  // Ascending by title is the order with default options; UPPER.TS2 being listed shows the
  // extension is matched regardless of case.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Known", "Locked", "Open", "Upper"}));
  const auto& known = list.Item(0);
  EXPECT_EQ(known.Icon, tiPassKnown);
  EXPECT_EQ(known.TestQuestCount, 1);
  EXPECT_EQ(known.TestFileName, InTests("known.ts2"));
  const auto& locked = list.Item(1);
  EXPECT_EQ(locked.Icon, tiLocked);
  // A locked test whose password is not stored shows 0 questions, yet its file size is still taken
  // from the file system.
  EXPECT_EQ(locked.TestQuestCount, 0);
  EXPECT_EQ(locked.FileSize, static_cast<std::int32_t>(fs::file_size(InTests("locked.ts2"))));
  EXPECT_EQ(list.Item(2).Icon, tiOpen);
  EXPECT_EQ(list.Item(2).TestQuestCount, 2);
  EXPECT_EQ(list.Item(3).TestFileName, InTests("UPPER.TS2"));
}

// A TestDir missing its trailing slash gets one during Fill, even when the folder does not exist
// and the list stays empty.
TEST_F(TestListTest, FillOfAMissingFolderIsEmpty) {
  options.TestDir = (dir / "nowhere").string();
  list.Fill();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(options.TestDir, (dir / "nowhere").string() + "/");
}

TListItemInfo Entry(const std::string& caption, int count = 0, int size = 0) {
  TListItemInfo item;
  item.Caption = caption;
  item.TestQuestCount = count;
  item.FileSize = size;
  return item;
}

TEST(TestListCompare, KeysAndDirections) {
  const std::string ya = Utf8ToCp1251("Яблоко"), a = Utf8ToCp1251("апельсин");
  struct Case {
    TListItemInfo left, right;
    int key;
    bool ascending;
    int expected;
  } cases[] = {
      {Entry("alpha"), Entry("ALPHA"), skTitle, true, 0},   // Latin case folded
      {Entry("Beta"), Entry("alpha"), skTitle, true, 1},    // folded, then ordered
      {Entry("Beta"), Entry("alpha"), skTitle, false, -1},  // descending negates
      {Entry(ya), Entry(a), skTitle, true, -1},             // Cyrillic by byte: Я (DF) < а (E0)
      {Entry(a), Entry(Utf8ToCp1251("Апельсин")), skTitle, true, 1},  // no Cyrillic folding
      {Entry("zebra"), Entry(a), skTitle, true, -1},                  // Latin before Cyrillic
      {Entry("ab"), Entry("abc"), skTitle, true, -1},                 // a prefix first
      {Entry("x", 5), Entry("a", 7), skQuestCount, true, -1},
      {Entry("x", 5), Entry("a", 7), skQuestCount, false, 1},
      {Entry("x", 1, 900), Entry("a", 1, 100), skFileSize, true, 1},
      {Entry("x", 1, 100), Entry("a", 9, 100), skFileSize, true, 0},
  };
  // The result is only -1, 0 or 1. A tie on the chosen key gives 0 with no second key: size 100
  // against size 100 compares equal although the counts are 1 and 9.
  for (const Case& c : cases)
    EXPECT_EQ(CompareEntries(c.left, c.right, c.key, c.ascending), c.expected)
        << Cp1251ToUtf8(c.left.Caption) << " / " << Cp1251ToUtf8(c.right.Caption) << " key "
        << c.key << (c.ascending ? " up" : " down");
}

// Insert places each entry in the current sort order, and that order starts as ascending by title.
// Clicking the current key reverses the direction; clicking another key sorts by it ascending.
// Both choices are written back into the options.
TEST_F(TestListTest, HeaderClicksTurnTheCurrentKeyRoundAndStartAnotherAscending) {
  list.Insert(Entry("b", 3, 10));
  list.Insert(Entry("a", 1, 30));
  list.Insert(Entry("c", 2, 20));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c"}));
  list.ClickColumn(skTitle);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_FALSE(options.SortByIncrease);
  list.ClickColumn(skTitle);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c"}));
  list.ClickColumn(skQuestCount);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(options.SortColumnIndex, skQuestCount);
  EXPECT_TRUE(options.SortByIncrease);
  list.ClickColumn(skQuestCount);
  list.ClickColumn(skFileSize);  // another key: ascending again
  EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(options.SortByIncrease);
  // Entries added later take their sorted place.
  EXPECT_EQ(list.Insert(Entry("d", 0, 15)), 1);
  EXPECT_EQ(list.Insert(Entry("e", 0, 99)), 4);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "d", "c", "a", "e"}));
}

// Fill sorts by the key and direction stored in the options: counts 3, 2, 1 descending give c, a,
// b.
TEST_F(TestListTest, TheStoredKeyAndDirectionApplyAtFill) {
  MakeTest(InTests("1.ts2"), "a", 2);
  MakeTest(InTests("2.ts2"), "b", 1);
  MakeTest(InTests("3.ts2"), "c", 3);
  options.SortColumnIndex = skQuestCount;
  options.SortByIncrease = false;
  list.Fill();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "a", "b"}));
  // A key index outside the known keys falls back to sorting by title.
  options.SortColumnIndex = 7;  // a damaged option: the title
  options.SortByIncrease = true;
  list.Fill();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c"}));
}

// Fills the New Test dialog's result: fixed title and comment, with an optional password and the
// choice to store it.
TNewTestResult NewResult(const std::string& file, const std::string& password = {},
                         bool save = false) {
  TNewTestResult r;
  r.FileName = file;
  r.Title = "Fresh";
  r.Comment = "by me/nline two";
  r.Password = password;
  r.SavePassword = save;
  return r;
}

TEST_F(TestListTest, NewTestIsCreatedRememberedAndListed) {
  list.Insert(Entry("Zulu"));
  // Zulu is listed first, so the row returned shows the new test "Fresh" is inserted in title
  // order, at row 0 ahead of Zulu.
  const TListOutcome plain = list.NewTest(NewResult(InTests("plain.ts2")));
  ASSERT_TRUE(plain.Ok()) << plain.Text;
  EXPECT_EQ(plain.Row, 0);
  EXPECT_EQ(list.Item(0).Icon, tiOpen);
  EXPECT_EQ(list.Item(0).FileSize, static_cast<std::int32_t>(fs::file_size(InTests("plain.ts2"))));

  // With SavePassword true the password is stored under the file name, so the new entry is
  // tiPassKnown instead of tiLocked.
  const TListOutcome locked = list.NewTest(NewResult(InTests("locked.ts2"), "pw", true));
  ASSERT_TRUE(locked.Ok()) << locked.Text;
  EXPECT_EQ(list.Item(locked.Row).Icon, tiPassKnown);
  EXPECT_EQ(keeper.GetPassword("locked.ts2"), "pw");
  TZipTest check;
  ASSERT_TRUE(check.Open(InTests("locked.ts2"), "pw"));
  EXPECT_EQ(check.GetCaption(), "Fresh");
  EXPECT_EQ(check.GetTestInfo(), "by me/nline two");
  // Opening without the password fails, which shows the new file was actually created with that
  // password.
  EXPECT_FALSE(check.Open(InTests("locked.ts2"), ""));
}

// A missing TestDir is created, nested levels included. One that runs through a regular file
// cannot be made: the outcome names the folder and nothing is added to the list.
TEST_F(TestListTest, NewTestMakesAMissingFolderAndReportsOneItCannotMake) {
  options.TestDir = (dir / "deep" / "er").string() + "/";
  ASSERT_TRUE(list.NewTest(NewResult(InTests("a.ts2"))).Ok());
  EXPECT_TRUE(fs::is_regular_file(InTests("a.ts2")));

  WriteFileBytes(dir / "plainfile", "x");
  options.TestDir = (dir / "plainfile" / "Tests").string() + "/";
  const TListOutcome o = list.NewTest(NewResult(InTests("b.ts2")));
  EXPECT_FALSE(o.Ok());
  EXPECT_NE(o.Text.find(options.TestDir), std::string::npos) << o.Text;
  EXPECT_EQ(list.Count(), 1);
}

// An existing file under the chosen name is Refused and left byte for byte. A limit of 0 makes the
// first write fail, which gives Failed with a message and no list entry.
TEST_F(TestListTest, NewTestNeverReplacesAFileAndReportsAFailedCreation) {
  WriteFileBytes(InTests("taken.ts2"), "someone's file");
  TListOutcome o = list.NewTest(NewResult(InTests("taken.ts2")));
  EXPECT_EQ(o.Result, TListOutcome::Refused);
  EXPECT_EQ(ReadFileBytes(InTests("taken.ts2")), "someone's file");

  // The limit is lifted right after the call so the checks that follow can read and write
  // normally.
  SetWriteFailureAfter(0);
  o = list.NewTest(NewResult(InTests("full.ts2")));
  SetWriteFailureAfter(std::nullopt);
  EXPECT_EQ(o.Result, TListOutcome::Failed);
  EXPECT_FALSE(o.Text.empty());
  EXPECT_EQ(list.Count(), 0);
}

// Adding a test is two steps: CheckAdd works out the target in TestDir (same file name) and
// whether it exists, then Add copies using that result.
TEST_F(TestListTest, AddFromElsewhereCopiesListsAndAsksBeforeReplacing) {
  fs::create_directories(dir / "elsewhere");
  const std::string source = MakeTest(dir / "elsewhere" / "t.ts2", "From afar", 2);
  TAddCheck check = list.CheckAdd(source);
  ASSERT_TRUE(check.Outcome.Ok());
  EXPECT_FALSE(check.TargetExists);
  EXPECT_EQ(check.Target, InTests("t.ts2"));
  ASSERT_TRUE(list.Add(check).Ok());
  EXPECT_EQ(ReadFileBytes(InTests("t.ts2")), ReadFileBytes(source));
  EXPECT_EQ(list.Item(0).TestQuestCount, 2);

  // Again, with a changed source: it asks, and replacing leaves one entry.
  MakeTest(source + ".new", "Newer", 3);
  fs::rename(source + ".new", source);
  check = list.CheckAdd(source);
  ASSERT_TRUE(check.TargetExists);
  // The replace question names the target by its bare file name in quotes.
  EXPECT_NE(check.AskReplaceText.find("\"t.ts2\""), std::string::npos);
  ASSERT_TRUE(list.Add(check).Ok());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0).Caption, "Newer");
  EXPECT_EQ(list.Item(0).TestQuestCount, 3);

  // A locked test comes in locked.
  const std::string locked = MakeTest(dir / "elsewhere" / "l.ts2", "Shut", 1, "pw");
  check = list.CheckAdd(locked);
  EXPECT_TRUE(check.Locked);
  ASSERT_TRUE(list.Add(check).Ok());
  // RowOfFile looks the row up by full path, since the sort may have moved the new entry.
  EXPECT_EQ(list.Item(list.RowOfFile(InTests("l.ts2"))).Icon, tiLocked);
}

// Every failure here must leave the old t.ts2 byte for byte and the list entries equal to those
// read by Fill.
TEST_F(TestListTest, AddFromElsewhereFailuresLeaveTheOldTestAndTheList) {
  fs::create_directories(dir / "elsewhere");
  const std::string old = MakeTest(InTests("t.ts2"), "Old", 1);
  const std::string oldBytes = ReadFileBytes(old);
  list.Fill();
  const auto entries = list.Items();

  // Not a test: the archive's error text, nothing copied.
  WriteFileBytes(dir / "elsewhere" / "junk.ts2", std::string(100, 'j'));
  TAddCheck check = list.CheckAdd((dir / "elsewhere" / "junk.ts2").string());
  EXPECT_EQ(check.Outcome.Result, TListOutcome::Failed);
  // rfind with position 0 is a starts-with check. The outcome must begin with the first 40
  // characters of the "cannot read" text filled with an empty argument, and the archive's own
  // reason may follow.
  EXPECT_EQ(check.Outcome.Text.rfind(FillText(editor_texts::kCannotRead, {""}).substr(0, 40), 0),
            0u);
  EXPECT_FALSE(fs::exists(InTests("junk.ts2")));

  // The disk fills up while the replacement is written.
  const std::string source = MakeTest(dir / "elsewhere" / "t.ts2", "New", 4);
  check = list.CheckAdd(source);
  ASSERT_TRUE(check.Outcome.Ok());
  // The write limit is set to 10, so the replacement begins and then fails part way; the old test
  // must survive unchanged.
  SetWriteFailureAfter(10);
  TListOutcome o = list.Add(check);
  SetWriteFailureAfter(std::nullopt);
  EXPECT_EQ(o.Result, TListOutcome::Failed);
  EXPECT_EQ(ReadFileBytes(old), oldBytes);
  EXPECT_EQ(list.Items(), entries);

  // The source disappears between the check and the copy.
  fs::remove(source);
  // The check made before still names the removed source, so Add must fail rather than copy
  // nothing over the old test.
  o = list.Add(check);
  EXPECT_EQ(o.Result, TListOutcome::Failed);
  EXPECT_EQ(ReadFileBytes(old), oldBytes);
  EXPECT_EQ(list.Items(), entries);

  // A test of the folder added onto itself is refused.
  check = list.CheckAdd(old);
  EXPECT_EQ(check.Outcome.Result, TListOutcome::Refused);
  EXPECT_EQ(ReadFileBytes(old), oldBytes);
  // Also when named through another path.
  fs::create_symlink(dir / "Tests", dir / "alias");
  // The alias is a symlink to the Tests folder, so the same file is recognised through another
  // spelling of its path.
  check = list.CheckAdd((dir / "alias" / "t.ts2").string());
  EXPECT_EQ(check.Outcome.Result, TListOutcome::Refused);
  EXPECT_EQ(list.Items(), entries);
  // Only t.ts2 and dot-named files may remain in the folder; no visible temporary file is left by
  // the failed adds.
  for (const auto& f : fs::directory_iterator(dir / "Tests"))
    EXPECT_TRUE(f.path().filename() == "t.ts2" || f.path().filename().string()[0] == '.')
        << f.path();
}

// The copy must open, carry the caption and both questions, and have no dead bytes while the
// original still has some. The copy is therefore rewritten from the stored entries rather than
// copied byte for byte.
TEST_F(TestListTest, SaveCopyWritesTheTargetOrReportsAndKeepsIt) {
  const std::string file = MakeAppendedTest(InTests("t.ts2"));
  list.Fill();
  fs::create_directories(dir / "out");
  const std::string target = (dir / "out" / "copy.ts2").string();
  ASSERT_TRUE(list.SaveCopy(0, target).Ok());
  // The test's changes were appended: the copy carries its entries as
  // stored, without what the changes replaced.
  {
    TZipTest original, copy;
    original.SetTempBase((dir / "check").string());
    copy.SetTempBase((dir / "check").string());
    ASSERT_TRUE(original.Open(file, ""));
    ASSERT_TRUE(copy.Open(target, ""));
    EXPECT_GT(original.DeadBytes(), 0u);
    EXPECT_EQ(copy.DeadBytes(), 0u);
    EXPECT_EQ(copy.GetCaption(), "T");
    ASSERT_EQ(copy.QuestCount(), 2);
    TTestQuestion q;
    copy.ReadQuestion(1, q);
    EXPECT_EQ(q.Text, "q1");
  }
  // Nothing else beside a copy made elsewhere (no temporary, no lock file).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);

  // An existing target whose replacement fails part way keeps its old content, and the message
  // names the target.
  WriteFileBytes(target, "older copy");
  SetWriteFailureAfter(5);
  TListOutcome o = list.SaveCopy(0, target);
  SetWriteFailureAfter(std::nullopt);
  EXPECT_EQ(o.Result, TListOutcome::Failed);
  EXPECT_NE(o.Text.find(target), std::string::npos);
  EXPECT_EQ(ReadFileBytes(target), "older copy");

  // A target path running through a regular file cannot be written and gives Failed.
  WriteFileBytes(dir / "afile", "x");
  EXPECT_EQ(list.SaveCopy(0, (dir / "afile" / "copy.ts2").string()).Result, TListOutcome::Failed);

  const std::string bytes = ReadFileBytes(file);
  // The test file itself, the same path written with a "." component, and a hard link to it all
  // name the same file. Each is Refused, and the original bytes are unchanged.
  struct Same {
    std::string path;
  } same[] = {{file}, {(dir / "Tests" / "." / "t.ts2").string()}};
  for (const Same& s : same) {
    EXPECT_EQ(list.SaveCopy(0, s.path).Result, TListOutcome::Refused) << s.path;
    EXPECT_EQ(ReadFileBytes(file), bytes);
  }
  fs::create_hard_link(file, dir / "out" / "hard.ts2");
  EXPECT_EQ(list.SaveCopy(0, (dir / "out" / "hard.ts2").string()).Result, TListOutcome::Refused);
}

// A password-protected test is compacted without its password: the copy opens with "pw" and holds
// both questions with no dead bytes. A file that is no archive is copied as it is, and a missing
// source gives false and creates no target.
TEST_F(TestListTest, SaveTestCopyCompactsALockedTestAndCopiesWhatIsNoArchiveAsItIs) {
  // The password is not needed: entries are copied as stored.
  const std::string locked = MakeAppendedTest(InTests("l.ts2"), "pw");
  const std::string copy = (dir / "l-copy.ts2").string();
  ASSERT_TRUE(SaveTestCopy(locked, copy));
  TZipTest t;
  t.SetTempBase((dir / "check").string());
  ASSERT_TRUE(t.Open(copy, "pw"));
  EXPECT_EQ(t.DeadBytes(), 0u);
  EXPECT_EQ(t.QuestCount(), 2);
  EXPECT_LT(fs::file_size(copy), fs::file_size(locked));

  WriteFileBytes(dir / "junk.ts2", "not an archive");
  ASSERT_TRUE(SaveTestCopy((dir / "junk.ts2").string(), (dir / "junk-copy.ts2").string()));
  EXPECT_EQ(ReadFileBytes(dir / "junk-copy.ts2"), "not an archive");
  EXPECT_FALSE(SaveTestCopy((dir / "missing.ts2").string(), (dir / "m-copy.ts2").string()));
  EXPECT_FALSE(fs::exists(dir / "m-copy.ts2"));
}

// DeleteQuestion returns the confirmation text naming the file. After the first delete, row 0 is B
// and row 1 is C, which the later calls use.
TEST_F(TestListTest, DeleteRemovesTheEntryOnlyWhenTheFileIsGone) {
  MakeTest(InTests("a.ts2"), "A");
  MakeTest(InTests("b.ts2"), "B");
  MakeTest(InTests("c.ts2"), "C");
  list.Fill();
  EXPECT_NE(list.DeleteQuestion(0).find(InTests("a.ts2")), std::string::npos);
  ASSERT_TRUE(list.Delete(0).Ok());
  EXPECT_FALSE(fs::exists(InTests("a.ts2")));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"B", "C"}));

  // A folder took the test's place: it cannot be deleted, the entry stays.
  fs::remove(InTests("b.ts2"));
  fs::create_directories(fs::path(InTests("b.ts2")) / "inside");
  // The folder standing at b.ts2 cannot be removed as a file, so Delete fails with its path and
  // both entries stay.
  const TListOutcome o = list.Delete(0);
  EXPECT_EQ(o.Result, TListOutcome::Failed);
  EXPECT_NE(o.Text.find(InTests("b.ts2")), std::string::npos);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"B", "C"}));

  // A file someone else deleted already: the entry goes.
  fs::remove(InTests("c.ts2"));
  // A file that is already gone counts as deleted: the outcome is Ok and the entry is removed.
  EXPECT_TRUE(list.Delete(1).Ok());
  EXPECT_EQ(Titles(), (std::vector<std::string>{"B"}));
}

// A wrong password changes nothing: the icon stays tiLocked and nothing is stored. The right one
// stores the password without keeping it, because the third argument is false. It also turns the
// icon to tiPassKnown and lets the count and comment be read.
TEST_F(TestListTest, AccessPasswordUnlocksOnlyWhenItFits) {
  MakeTest(InTests("l.ts2"), "L", 2, "right");
  list.Fill();
  ASSERT_EQ(list.Item(0).Icon, tiLocked);
  TListOutcome o = list.EnterPassword(0, "wrong", true);
  EXPECT_EQ(o.Result, TListOutcome::Failed);
  EXPECT_EQ(o.Text, editor_texts::kPasswordWrong);
  EXPECT_EQ(list.Item(0).Icon, tiLocked);
  EXPECT_EQ(keeper.GetPassword("l.ts2"), "");

  o = list.EnterPassword(0, "right", false);
  ASSERT_TRUE(o.Ok());
  EXPECT_EQ(o.Text, editor_texts::kPasswordFits);
  EXPECT_EQ(list.Item(0).Icon, tiPassKnown);
  EXPECT_EQ(list.Item(0).TestQuestCount, 2);
  EXPECT_EQ(keeper.GetPassword("l.ts2"), "right");
  EXPECT_FALSE(keeper.IsKept("l.ts2"));
  std::string comment;
  EXPECT_TRUE(list.ReadComment(0, comment));
}

// The properties dialog is simulated by hand: a new caption, a password, a rename and the password
// stored for the new name. UpdateAfterProperties then moves row 0 to where the title Z sorts,
// after M at row 1.
TEST_F(TestListTest, PropertiesChangesTakeTheNewNameTitleAndIcon) {
  MakeTest(InTests("a.ts2"), "A", 1);
  MakeTest(InTests("m.ts2"), "M", 1);
  list.Fill();
  // What the properties dialog does: renamed, retitled, given a password.
  {
    TZipTest zt;
    ASSERT_TRUE(zt.Open(InTests("a.ts2"), ""));
    ASSERT_TRUE(zt.SetCaption("Z"));
    ASSERT_TRUE(zt.ChangePassword("pw"));
  }
  fs::rename(InTests("a.ts2"), InTests("renamed.ts2"));
  keeper.SetPassword("renamed.ts2", "pw", true);
  const TListOutcome o = list.UpdateAfterProperties(0, InTests("renamed.ts2"), "Z");
  ASSERT_TRUE(o.Ok());
  EXPECT_EQ(o.Row, 1);
  EXPECT_EQ(list.Item(1).TestFileName, InTests("renamed.ts2"));
  EXPECT_EQ(list.Item(1).Icon, tiPassKnown);
  EXPECT_EQ(list.Item(1).TestQuestCount, 1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"M", "Z"}));
}

// Refresh reads the question count and size again from the file. When the file is gone it fails
// but keeps the entry.
TEST_F(TestListTest, RefreshAfterEditingReadsCountAndSize) {
  const std::string file = MakeTest(InTests("a.ts2"), "A", 1);
  list.Fill();
  {
    TZipTest zt;
    ASSERT_TRUE(zt.Open(file, ""));
    zt.AddQuestion(Question("more"));
  }
  ASSERT_TRUE(list.Refresh(0).Ok());
  EXPECT_EQ(list.Item(0).TestQuestCount, 2);
  EXPECT_EQ(list.Item(0).FileSize, static_cast<std::int32_t>(fs::file_size(file)));
  fs::remove(file);
  EXPECT_EQ(list.Refresh(0).Result, TListOutcome::Failed);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace orv
