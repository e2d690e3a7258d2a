/*
 * Exercises TZipTest, which keeps a test as a zip archive holding an index entry, an info entry,
 * one .QST entry per question and one entry per attachment. The fixture gives each case a fresh
 * folder, a path inside it and a TZipTest whose working folders lie under that folder. Its helpers
 * read the archive behind the object's back with ZipReader, so a case can compare entry names,
 * decrypted contents and raw stored bytes with what the object reports. Most checks read LastError
 * after a call rather than a return value, because most of the changing calls are used here as
 * plain statements.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/IniText.h"
#include "model/QuestionFile.h"
#include "model/Random.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace orv::literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Builds a single-choice question whose first answer has Prior 10 and every later one -10, with
// texts "answer 0", "answer 1" and so on. The default is two answers; cases that touch Answers[2]
// ask for three.
TTestQuestion MakeQuestion(std::string text, int answers = 2) {
  TTestQuestion q;
  q.QuestType = qtSingle;
  q.Priority = 3;
  q.TimeLimit = 180;
  q.Text = std::move(text);
  for (int i = 0; i < answers; ++i) {
    TTestAnswer a;
    a.Prior = static_cast<std::int8_t>(i == 0 ? 10 : -10);
    a.Text = "answer " + std::to_string(i);
    q.Answers.push_back(a);
  }
  return q;
}

// A fixture with a test file and its own temporary base for working folders.
class TZipTestTest : public ::testing::Test {
 protected:
  // Seeds the shared generator with a fixed value, so every run of a case draws the same random
  // values.
  void SetUp() override {
    Rng().Seed(7);
    // The base is created first and then handed to SetTempBase.
    // WorkingFoldersArePerProcessUnderTheBase shows the working folder that results:
    // base/_$ORV_NET/P<pid>/.
    fs::create_directories(dir.path() / "tmp");
    zt.SetTempBase((dir.path() / "tmp").string());
    path = (dir / "t.ts2").string();
  }
  // Opens a new ZipReader on each call, so it sees the file as it is on disk now, not as zt last
  // loaded it. The names are sorted so that comparisons do not depend on the order in which
  // entries were written.
  std::vector<std::string> Entries() {
    ZipReader r;
    EXPECT_EQ(r.Open(path), ZipResult::Ok);
    std::vector<std::string> names;
    for (const auto& e : r.Entries()) names.push_back(e.Name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Decrypts one entry. The default password is the fixed prefix alone, which is what a test
  // created with an empty password uses; a test made with "pw" needs the prefix followed by "pw",
  // as NewTestHoldsAnEmptyIndexAndThePackLevel passes. A name that is not in the directory gives
  // "<missing>", so the comparison fails instead of dereferencing null.
  std::string Entry(std::string_view name, std::string_view password = "PlumGarden") {
    ZipReader r;
    EXPECT_EQ(r.Open(path), ZipResult::Ok);
    const ZipEntryInfo* e = r.Find(name);
    if (!e) return "<missing>";
    std::string out;
    EXPECT_EQ(r.Extract(*e, password, out), ZipResult::Ok);
    return out;
  }
  // A test with questions named by their texts.
  void MakeTest(const std::vector<std::string>& texts) {
    // The file is reopened after CreateNew so zt works on what was just written. An ASSERT failure
    // inside this helper leaves only the helper; the calling case goes on with zt as it stands.
    // Each question is added at the end, so its position equals its place in texts.
    ASSERT_TRUE(zt.CreateNew(path, ""));
    ASSERT_TRUE(zt.Open(path, ""));
    for (const auto& t : texts) {
      zt.AddQuestion(MakeQuestion(t));
      ASSERT_EQ(zt.LastError(), zeNone) << t;
    }
  }
  // Reads each question t lists, in order. Whether disabled questions are included follows t's
  // ShowDisabled. Every read's LastError is checked, so a damaged entry fails the case right here.
  std::vector<std::string> Texts(TZipTest& t) {
    std::vector<std::string> texts;
    for (int i = 0; i < t.QuestCount(); ++i) {
      TTestQuestion q;
      t.ReadQuestion(i, q);
      EXPECT_EQ(t.LastError(), zeNone);
      texts.push_back(q.Text);
    }
    return texts;
  }

  // Declared before zt, so zt is destroyed first and clears its working folder under dir while dir
  // still exists.
  TempDir dir;
  TZipTest zt;
  std::string path;
};

TEST_F(TZipTestTest, NewTestHoldsAnEmptyIndexAndThePackLevel) {
  ASSERT_TRUE(zt.CreateNew(path, "pw"));
  // A new test holds only an empty index and the info entry; no question entries exist yet.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"INDEX.SYS", "INFO.SYS"}));
  EXPECT_EQ(Entry("INDEX.SYS", "PlumGardenpw"), "");
  // The default "x" shows that the key is really present and holds 6, rather than falling back to
  // a default.
  EXPECT_EQ(IniText(Entry("INFO.SYS", "PlumGardenpw")).ReadString("MAIN", "PackLevel", "x"), "6");
  ASSERT_TRUE(zt.Open(path, "pw"));
  EXPECT_EQ(zt.QuestCount(), 0);
  TTestSettings s;
  // s is filled with non-default values first, so a ReadSettings that left s untouched would fail
  // the comparison below. On a test with no settings, every field is reset to its default.
  s.QuestsCount = 99;
  s.MissedCount = 5;
  zt.ReadSettings(s);
  EXPECT_EQ(s, TTestSettings{});
  EXPECT_EQ(zt.GetPackLevel(), 6);
}

TEST_F(TZipTestTest, WrongPasswordFailsWithCodeFive) {
  ASSERT_TRUE(zt.CreateNew(path, "secret"));
  EXPECT_FALSE(zt.Open(path, "wrong"));
  EXPECT_EQ(zt.LastError(), zeNoPassword);
  EXPECT_EQ(ZipErrorText(zt.LastError()), "нет пароля доступа"_w);
  // A test made with a password refuses the empty password with the same code as any other wrong
  // one.
  EXPECT_FALSE(zt.Open(path, ""));
  EXPECT_EQ(zt.LastError(), zeNoPassword);
  EXPECT_TRUE(zt.Open(path, "secret"));
  EXPECT_EQ(zt.LastError(), zeNone);
}

TEST_F(TZipTestTest, OpenRefusesWhatIsNotATest) {
  const struct {
    const char* what;
    std::string bytes;
    std::uint8_t code;
  } cases[] = {
      {"missing file", "", zeBadArchive},
      {"random bytes", std::string(5000, 'x'), zeBadArchive},
      {"truncated test", "", zeBadArchive},
  };
  ASSERT_TRUE(zt.CreateNew(path, ""));
  const std::string good = ReadFileBytes(path);
  for (const auto& c : cases) {
    const std::string file = (dir / "bad.ts2").string();
    // Removing first keeps an earlier case's file from reaching a later case.
    fs::remove(file);
    if (std::string_view(c.what) == "truncated test")
      WriteFileBytes(file, good.substr(0, good.size() - 10));
    else if (!c.bytes.empty())
      WriteFileBytes(file, c.bytes);
    EXPECT_FALSE(zt.Open(file, "")) << c.what;
    EXPECT_EQ(zt.LastError(), c.code) << c.what;
    // A failed Open leaves the object with no questions, not with the list of the test it had open
    // before.
    EXPECT_EQ(zt.QuestCount(), 0) << c.what;
  }
  // An archive without "INDEX.SYS" opens its directory but not as a test.
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "noindex.ts2"), ZipResult::Ok);
  ASSERT_EQ(w.Add("INFO.SYS", "", "PlumGarden", 6), ZipResult::Ok);
  // Commit takes the archive comment, which is empty here. An archive whose directory reads but
  // which has no index gives zeUnknown, not zeBadArchive.
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  EXPECT_FALSE(zt.Open((dir / "noindex.ts2").string(), ""));
  EXPECT_EQ(zt.LastError(), zeUnknown);
}

TEST_F(TZipTestTest, DisabledQuestionsAreListedOnlyWhenShown) {
  zt.ShowDisabled = true;
  MakeTest({"A", "B"});
  zt.SetQuestionEnabled(1, false);
  ASSERT_EQ(zt.LastError(), zeNone);
  // Disabling renames the question's index line to the ".!!!" extension; the entry itself stays
  // readable.
  EXPECT_EQ(ExtractFileExt(zt.QuestionNames()[1]), ".!!!");

  TZipTest tester;
  tester.SetTempBase((dir.path() / "tmp").string());
  ASSERT_TRUE(tester.Open(path, ""));
  // An object with ShowDisabled off lists only the enabled question.
  EXPECT_EQ(tester.QuestCount(), 1);
  EXPECT_EQ(Texts(tester), (std::vector<std::string>{"A"}));

  TZipTest editor;
  editor.ShowDisabled = true;
  ASSERT_TRUE(editor.Open(path, ""));
  ASSERT_EQ(editor.QuestCount(), 2);
  EXPECT_TRUE(editor.IsQuestionEnabled(0));
  EXPECT_FALSE(editor.IsQuestionEnabled(1));
  // An index past the end answers false rather than setting an error.
  EXPECT_FALSE(editor.IsQuestionEnabled(2));
  EXPECT_EQ(Texts(editor), (std::vector<std::string>{"A", "B"}));  // still readable

  // Changing the index through an object that does not show the disabled
  // question keeps it in the index.
  tester.AddQuestion(MakeQuestion("C"));
  ASSERT_EQ(tester.LastError(), zeNone);
  // The editor reopens the test so it loads the index as tester left it, with C after the
  // still-disabled B.
  ASSERT_TRUE(editor.Open(path, ""));
  EXPECT_EQ(Texts(editor), (std::vector<std::string>{"A", "B", "C"}));
  editor.SetQuestionEnabled(1, true);
  ASSERT_TRUE(tester.Open(path, ""));
  EXPECT_EQ(Texts(tester), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(TZipTestTest, IndexRangesGiveCodeFour) {
  MakeTest({"A", "B"});
  const std::string before = ReadFileBytes(path);
  TTestQuestion q;
  const struct {
    const char* what;
    std::function<void()> op;
  } cases[] = {
      {"read -1", [&] { zt.ReadQuestion(-1, q); }},
      {"read count", [&] { zt.ReadQuestion(2, q); }},
      {"write count", [&] { zt.WriteQuestion(2, MakeQuestion("x")); }},
      {"insert count+1", [&] { zt.InsertQuestion(MakeQuestion("x"), 3); }},
      {"insert -1", [&] { zt.InsertQuestion(MakeQuestion("x"), -1); }},
      {"delete count", [&] { zt.DeleteQuestion(2); }},
      {"move from count", [&] { zt.MoveQuestion(2, 0); }},
      {"move to -1", [&] { zt.MoveQuestion(0, -1); }},
      {"enable count", [&] { zt.SetQuestionEnabled(2, false); }},
  };
  // Each out-of-range call must fail before writing anything. The file stays byte for byte the
  // same, and the count stays at 2. Insert accepts 0 to count; every other call accepts 0 to
  // count-1.
  for (const auto& c : cases) {
    c.op();
    EXPECT_EQ(zt.LastError(), zeIndexRange) << c.what;
    EXPECT_EQ(zt.QuestCount(), 2) << c.what;
    EXPECT_TRUE(ReadFileBytes(path) == before) << c.what;  // nothing changed
  }
  EXPECT_EQ(ZipErrorText(zeIndexRange), "индекс вне диапазона"_w);
  // An insert at count is in range and appends the question.
  zt.InsertQuestion(MakeQuestion("C"), 2);  // at count: appends
  EXPECT_EQ(zt.LastError(), zeNone);
  EXPECT_EQ(Texts(zt), (std::vector<std::string>{"A", "B", "C"}));
  zt.InsertQuestion(MakeQuestion("Z"), 0);
  EXPECT_EQ(Texts(zt), (std::vector<std::string>{"Z", "A", "B", "C"}));
}

TEST_F(TZipTestTest, MoveQuestionShiftsTheNamesBetween) {
  const struct {
    int from, to;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 2, {"B", "C", "A"}},
      {2, 0, {"C", "A", "B"}},
      {1, 1, {"A", "B", "C"}},
      {0, 1, {"B", "A", "C"}},
  };
  // Moving takes the name out at from and puts it in at to within the shortened list. For example,
  // 0->2 on A,B,C removes A to leave B,C, then inserts at 2 to give B,C,A. 1->1 leaves the order
  // as it was.
  for (const auto& c : cases) {
    // MakeTest creates the file again, so each case starts from A,B,C.
    MakeTest({"A", "B", "C"});
    zt.MoveQuestion(c.from, c.to);
    EXPECT_EQ(zt.LastError(), zeNone);
    EXPECT_EQ(Texts(zt), c.expected) << c.from << "->" << c.to;
    // A second object reads the file, proving the new order reached the index on disk and not only
    // zt's list.
    TZipTest again;
    ASSERT_TRUE(again.Open(path, ""));
    EXPECT_EQ(Texts(again), c.expected) << c.from << "->" << c.to;  // the index was written
  }
}

TEST_F(TZipTestTest, QuestionsWithAttachmentsRoundTrip) {
  MakeTest({});
  const std::string picture = std::string(30000, 'p') + "end";
  const std::string sound = "RIFF sound bytes";
  WriteFileBytes(dir / "photo.jpeg", picture);
  WriteFileBytes(dir / "s.wav", sound);
  TTestQuestion q = MakeQuestion("Вопрос"_w.data());
  q.Text = std::string("Вопрос"_w);
  q.AttachFile = (dir / "photo.jpeg").string();
  q.Attach.ShownType = 2;
  q.Attach.Reserved1 = true;
  q.Answers[1].AttachFile = (dir / "s.wav").string();
  q.Answers[1].Attach.AutoStart = true;
  zt.AddQuestion(q);
  ASSERT_EQ(zt.LastError(), zeNone);
  // The caller's files stay where and as they were.
  EXPECT_EQ(ReadFileBytes(dir / "photo.jpeg"), picture);

  TTestQuestion stored;
  zt.ReadQuestion(0, stored);
  ASSERT_EQ(zt.LastError(), zeNone);
  // Stored attachment names are 12 characters long. Random characters fill what the source
  // extension leaves: 7 before ".jpeg" here and 8 before ".wav" below.
  EXPECT_EQ(stored.AttachFile.size(), 12u);
  EXPECT_EQ(stored.AttachFile.substr(7), ".jpeg");
  // The attachment type comes from the extension, so a .jpeg file counts as a picture.
  EXPECT_EQ(stored.AttachType, atPicture);
  EXPECT_EQ(stored.Answers[0].AttachFile, kNoAttachFile);
  EXPECT_EQ(stored.Answers[1].AttachFile.substr(8), ".wav");
  EXPECT_EQ(Entry(stored.AttachFile), picture);

  zt.ExtractAttaches = true;
  TTestQuestion shown;
  zt.ReadQuestion(0, shown);
  ASSERT_EQ(zt.LastError(), zeNone);
  // With ExtractAttaches set, the name read back is the entry extracted into the working folder,
  // not the bare entry name.
  EXPECT_EQ(shown.AttachFile, zt.WorkFolder() + stored.AttachFile);
  EXPECT_EQ(ReadFileBytes(shown.AttachFile), picture);
  EXPECT_EQ(ReadFileBytes(shown.Answers[1].AttachFile), sound);
  EXPECT_EQ(shown.Answers[0].AttachFile, kNoAttachFile);
  EXPECT_EQ(shown.Text, q.Text);
  EXPECT_TRUE(shown.Attach.Reserved1);
  EXPECT_EQ(shown.Attach.ShownType, 2);
  EXPECT_TRUE(shown.Answers[1].Attach.AutoStart);

  // Saved twice unchanged: a new entry name each time, nothing left under
  // the old one.
  std::string previous = stored.AttachFile;
  // Each round reads with extraction on and writes those extracted paths back as new source files.
  // Extraction is switched off for one read only, to learn the bare entry name the write produced,
  // and then on again for the next round.
  for (int round = 0; round < 2; ++round) {
    TTestQuestion again;
    zt.ReadQuestion(0, again);
    zt.WriteQuestion(0, again);
    ASSERT_EQ(zt.LastError(), zeNone);
    zt.ExtractAttaches = false;
    TTestQuestion now;
    zt.ReadQuestion(0, now);
    zt.ExtractAttaches = true;
    EXPECT_NE(now.AttachFile, previous);
    const auto entries = Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), previous), 0);
    EXPECT_EQ(Entry(now.AttachFile), picture);
    // The count of entries stays at five, which shows each rewrite removed the old attachment
    // entries rather than piling up new ones.
    EXPECT_EQ(entries.size(), 5u);  // index, info, question, picture, sound
    previous = now.AttachFile;
  }

  // Written back as read without extraction (bare entry names): the
  // attachments stay.
  zt.ExtractAttaches = false;
  TTestQuestion bare;
  zt.ReadQuestion(0, bare);
  bare.Text = "changed";
  // A bare entry name passed to WriteQuestion is taken as the attachment already in the test, so
  // it survives the write.
  zt.WriteQuestion(0, bare);
  ASSERT_EQ(zt.LastError(), zeNone);
  EXPECT_EQ(Entry(bare.AttachFile), picture);

  // A missing file means no attachment; an unreadable one gives code 1.
  TTestQuestion gone = MakeQuestion("gone");
  gone.AttachFile = (dir / "nothere.bmp").string();
  zt.AddQuestion(gone);
  // A source file that does not exist is dropped without an error; the question is stored with no
  // attachment.
  EXPECT_EQ(zt.LastError(), zeNone);
  TTestQuestion back;
  zt.ReadQuestion(1, back);
  EXPECT_EQ(back.AttachFile, kNoAttachFile);
  // Skipped for root, which can read a file whatever its permissions say, so the file would not be
  // unreadable.
  if (::geteuid() != 0) {
    WriteFileBytes(dir / "locked.bmp", "x");
    fs::permissions(dir / "locked.bmp", fs::perms::none);
    TTestQuestion locked = MakeQuestion("locked");
    locked.AttachFile = (dir / "locked.bmp").string();
    zt.AddQuestion(locked);
    // The question is still added, at index 2, only without the attachment, while LastError
    // reports zeAttachFailed.
    EXPECT_EQ(zt.LastError(), zeAttachFailed);
    zt.ReadQuestion(2, back);
    EXPECT_EQ(back.Text, "locked");
    EXPECT_EQ(back.AttachFile, kNoAttachFile);  // never names a missing entry
  }

  // Deleting takes the attachments along.
  zt.DeleteQuestion(0);
  ASSERT_EQ(zt.LastError(), zeNone);
  // Only question 0 had attachments. Once it is deleted, every entry left is the index, the info
  // or a .QST question entry.
  for (const auto& name : Entries())
    EXPECT_TRUE(name == "INDEX.SYS" || name == "INFO.SYS" || ExtractFileExt(name) == ".QST")
        << name;
}

TEST_F(TZipTestTest, UnchangedEntriesAreCopiedAsStoredBytes) {
  MakeTest({"A", "B"});
  WriteFileBytes(dir / "a.bmp", std::string(10000, 'a'));
  TTestQuestion a = MakeQuestion("A");
  a.AttachFile = (dir / "a.bmp").string();
  zt.WriteQuestion(0, a);
  // Reads an entry's stored bytes as they sit in the archive, before decryption or decompression,
  // so any re-encryption of that entry would show up as a difference.
  const auto raw = [&](const std::string& name) {
    ZipReader r;
    EXPECT_EQ(r.Open(path), ZipResult::Ok);
    std::string bytes;
    EXPECT_EQ(r.ReadRaw(*r.Find(name), bytes), ZipResult::Ok);
    return bytes;
  };
  TTestQuestion stored;
  zt.ReadQuestion(0, stored);
  const std::string q0 = zt.QuestionNames()[0];
  // Captured before three changes that each rewrite the archive. None of those changes touches
  // question A's entry or its picture, even though the move changes A's position.
  const std::string before = raw(q0), attachBefore = raw(stored.AttachFile);
  zt.WriteQuestion(1, MakeQuestion("B2"));
  zt.MoveQuestion(0, 1);
  zt.SetCaption("title");
  // Re-encrypting would have drawn new random header bytes.
  EXPECT_EQ(raw(q0), before);
  EXPECT_EQ(raw(stored.AttachFile), attachBefore);
}

TEST_F(TZipTestTest, AFailedWriteLeavesTheTestAsItWas) {
  MakeTest({"A", "B"});
  std::string noise(100000, '\0');
  // Random bytes barely compress, so this attachment keeps the write large and well past every
  // budget tried below.
  for (char& c : noise) c = static_cast<char>(Rng().Byte());
  WriteFileBytes(dir / "big.bmp", noise);
  const std::string before = ReadFileBytes(path);
  TTestQuestion q = MakeQuestion("new");
  q.AttachFile = (dir / "big.bmp").string();
  const struct {
    const char* what;
    std::function<void()> op;
  } cases[] = {
      {"write", [&] { zt.WriteQuestion(0, q); }},
      {"insert", [&] { zt.InsertQuestion(q, 1); }},
      {"delete", [&] { zt.DeleteQuestion(0); }},
      {"move", [&] { zt.MoveQuestion(0, 1); }},
      {"disable", [&] { zt.SetQuestionEnabled(0, false); }},
      {"settings", [&] { zt.WriteSettings(TTestSettings{}); }},
      {"repack", [&] { EXPECT_FALSE(zt.Repack("new", 9)); }},
  };
  for (const auto& c : cases) {
    // Below what the smallest change writes (an index and a directory of
    // four entries, appended).
    for (std::uint64_t budget : {0, 100, 250}) {
      // The budget is lifted again before any check. Otherwise the reads below and the next case
      // would run under the same limit.
      SetWriteFailureAfter(budget);
      c.op();
      SetWriteFailureAfter(std::nullopt);
      EXPECT_NE(zt.LastError(), zeNone) << c.what << " " << budget;
      // A failed change must leave the file byte for byte the same. It must also leave zt's own
      // list as A,B, so the object is not left out of step with the file.
      EXPECT_TRUE(ReadFileBytes(path) == before) << c.what << " " << budget;
      EXPECT_EQ(Texts(zt), (std::vector<std::string>{"A", "B"})) << c.what;
    }
  }
  // The failed repack to "new" did not change the password either, so the empty password still
  // opens the test.
  EXPECT_TRUE(zt.Open(path, ""));  // the password did not change either
}

TEST_F(TZipTestTest, ATestDamagedAfterOpenIsNeverOverwritten) {
  MakeTest({"A", "B"});
  // Written whole, so there is no earlier directory to fall back to.
  ASSERT_TRUE(zt.Repack("", 6));
  std::string bytes = ReadFileBytes(path);
  bytes.resize(bytes.size() - 30);  // its directory is gone
  WriteFileBytes(path, bytes);
  // Each change checks the file before writing. With the directory cut off, every change fails
  // with zeUnknown, and the damaged bytes are never replaced.
  zt.WriteQuestion(0, MakeQuestion("new"));
  EXPECT_EQ(zt.LastError(), zeUnknown);
  zt.MoveQuestion(0, 1);
  EXPECT_EQ(zt.LastError(), zeUnknown);
  EXPECT_FALSE(zt.SetCaption("x"));
  EXPECT_TRUE(ReadFileBytes(path) == bytes);
}

TEST_F(TZipTestTest, DamagedQuestionEntries) {
  MakeTest({"A", "B"});
  // Rebuild the archive with question 0's file cut short and question 1's
  // entry missing.
  const auto names = zt.QuestionNames();
  // Rebuilds the test as a new archive by decrypting and re-adding each entry, leaving names[1]
  // out and cutting names[0]'s data to 20 bytes.
  ZipReader r;
  ASSERT_EQ(r.Open(path), ZipResult::Ok);
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "d.ts2"), ZipResult::Ok);
  for (const auto& e : r.Entries()) {
    if (e.Name == names[1]) continue;
    std::string data;
    ASSERT_EQ(r.Extract(e, "PlumGarden", data), ZipResult::Ok);
    if (e.Name == names[0]) data.resize(20);
    ASSERT_EQ(w.Add(e.Name, data, "PlumGarden", 6), ZipResult::Ok);
  }
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  // The index and directory are sound, so Open succeeds; the damage only shows when a question is
  // read.
  ASSERT_TRUE(zt.Open((dir / "d.ts2").string(), ""));
  TTestQuestion q;
  zt.ReadQuestion(0, q);
  // A question entry that is cut short reads as a damaged question. A question whose entry is
  // missing gives zeUnknown instead.
  EXPECT_EQ(zt.LastError(), zeBadQuestion);
  EXPECT_EQ(ZipErrorText(zt.LastError()), "вопрос поврежден"_w);
  zt.ReadQuestion(1, q);
  EXPECT_EQ(zt.LastError(), zeUnknown);
  // A dangling index line can still be deleted.
  zt.DeleteQuestion(1);
  EXPECT_EQ(zt.LastError(), zeNone);
  EXPECT_EQ(zt.QuestCount(), 1);
}

// One damaged entry costs only what it holds: the test opens (its directory
// is sound), the other questions read, the damaged question says why, and it
// can be deleted. Damage past a passing check byte is never blamed on the
// password.
TEST_F(TZipTestTest, ADamagedEntryFailsAloneAndIsReportedAsDamage) {
  MakeTest({"A", "B", "C"});
  WriteFileBytes(dir / "p.jpg", std::string(5000, 'j'));
  TTestQuestion withPicture = MakeQuestion("D");
  withPicture.AttachFile = (dir / "p.jpg").string();
  zt.AddQuestion(withPicture);
  ASSERT_EQ(zt.LastError(), zeNone);
  // D holds the picture, so its stored bare entry name becomes one of the damage targets.
  const auto names = zt.QuestionNames();
  TTestQuestion stored;
  zt.ReadQuestion(3, stored);
  const std::string picture = stored.AttachFile;

  const struct {
    const char* what;
    std::string entry;
    std::size_t at;  // bytes past the entry's local header
    int damagedQuestion;
    std::uint8_t code;
    const char* detail;
  } cases[] = {
      {"question header", names[1], 0, 1, zeBadQuestion, "bad signature"},
      {"question data", names[1], 30 + 12 + 12 + 3, 1, zeBadQuestion, names[1].c_str()},
      {"attachment header", picture, 0, -1, zeNone, ""},
  };
  // sound holds the undamaged file; each case damages its own copy of it.
  const std::string sound = ReadFileBytes(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    ZipReader r;
    // Opening the directory alone is enough to find the entry's local header offset, where the
    // damage is placed.
    ASSERT_EQ(r.Open(path, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
    // Flips a single bit at the chosen place.
    bytes[r.Find(c.entry)->LocalHeaderOffset + c.at] ^= 0x10;
    const std::string damagedPath = (dir / "damaged.ts2").string();
    WriteFileBytes(damagedPath, bytes);

    TZipTest t;
    t.SetTempBase((dir.path() / "tmp").string());
    t.ExtractAttaches = true;
    ASSERT_TRUE(t.Open(damagedPath, "")) << t.LastErrorDetail();
    ASSERT_EQ(t.QuestCount(), 4);
    // What each question says read alone, with its attachment's file.
    struct Read {
      std::uint8_t code;
      std::string detail, text, attachment, file;
    };
    const auto read = [&](std::uint8_t code, const std::string& detail, const TTestQuestion& q) {
      std::error_code ec;
      return Read{code, detail, q.Text, q.AttachFile,
                  fs::is_regular_file(q.AttachFile, ec) ? ReadFileBytes(q.AttachFile) : "<none>"};
    };
    std::vector<Read> alone;
    for (int i = 0; i < 4; ++i) {
      TTestQuestion q;
      t.ReadQuestion(i, q);
      if (i == c.damagedQuestion) {
        EXPECT_EQ(t.LastError(), c.code);
        EXPECT_NE(t.LastErrorDetail().find(c.detail), std::string::npos) << t.LastErrorDetail();
      } else {
        EXPECT_EQ(t.LastError(), zeNone) << i;
      }
      alone.push_back(read(t.LastError(), t.LastErrorDetail(), q));
      // The working folder is cleared after each read, so a later read cannot pass on a file an
      // earlier read left behind.
      t.ClearTemp();
    }
    // Read in pairs (and from an odd start, past the end) each says the same.
    for (const auto& [first, count] : {std::pair{0, 4}, std::pair{1, 4}}) {
      int next = first;
      t.ReadQuestions(first, count, [&](int i, TTestQuestion& q) {
        EXPECT_EQ(i, next++);
        const Read got = read(t.LastError(), t.LastErrorDetail(), q);
        if (i >= 4) {
          EXPECT_EQ(got.code, zeIndexRange);
          return true;
        }
        EXPECT_EQ(got.code, alone[i].code) << i;
        EXPECT_EQ(got.detail, alone[i].detail) << i;
        EXPECT_EQ(got.text, alone[i].text) << i;
        EXPECT_EQ(got.attachment, alone[i].attachment) << i;
        EXPECT_EQ(got.file, alone[i].file) << i;
        return true;
      });
      // The callback ran once for each index from first to first+count-1, in order, because each
      // call returned true.
      EXPECT_EQ(next, first + count);
      t.ClearTemp();
    }
    // Every damaged entry is named by a full check.
    const auto damaged = t.VerifyEntries();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].Name, c.entry);
    EXPECT_EQ(damaged[0].Result, ZipResult::Damaged);
    // The damaged question can be deleted; the rest stays whole.
    const int remove = c.damagedQuestion >= 0 ? c.damagedQuestion : 3;
    t.DeleteQuestion(remove);
    EXPECT_EQ(t.LastError(), zeNone) << t.LastErrorDetail();
    EXPECT_EQ(t.QuestCount(), 3);
    EXPECT_TRUE(t.VerifyEntries().empty());
  }
}

TEST_F(TZipTestTest, AWrongPasswordIsToldFromADamagedIndex) {
  ASSERT_TRUE(zt.CreateNew(path, "secret"));
  ASSERT_TRUE(zt.Open(path, "secret"));
  for (const char* text : {"A", "B", "C"}) zt.AddQuestion(MakeQuestion(text));
  // Wrong passwords: some pass the index's check byte, none opens, every one
  // is reported as a wrong password.
  for (int i = 0; i < 600; ++i) {
    EXPECT_FALSE(zt.Open(path, "wrong" + std::to_string(i)));
    ASSERT_EQ(zt.LastError(), zeNoPassword) << i << " " << zt.LastErrorDetail();
  }
  // The right password on a damaged index: damage, not a password problem.
  std::string bytes = ReadFileBytes(path);
  ZipReader r;
  ASSERT_EQ(r.Open(path), ZipResult::Ok);
  const ZipEntryInfo& index = *r.Find("INDEX.SYS");
  // Offset 13 into the data skips the 12-byte encryption header, so the check byte still passes
  // with the right password.
  bytes[index.DataOffset + 12 + 1] ^= 0x40;  // past the encryption header
  WriteFileBytes(path, bytes);
  EXPECT_FALSE(zt.Open(path, "secret"));
  EXPECT_EQ(zt.LastError(), zeUnknown);
  // The detail names the damaged entry, so the damage can be told apart from a password problem.
  EXPECT_NE(zt.LastErrorDetail().find("INDEX.SYS"), std::string::npos) << zt.LastErrorDetail();
}

// Changes from several processes at once: each takes the test's lock and
// works on the test as the file holds it, so no question is lost.
TEST_F(TZipTestTest, ConcurrentChangesFromSeveralProcessesLoseNothing) {
  MakeTest({"first"});
  constexpr int kWriters = 8;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // All eight children start together and change the same file at once.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A forked child inherits the parent's generator state. Without a seed of its own, every
      // child would draw the same random values.
      Rng().Seed(100 + static_cast<std::uint64_t>(w));
      TZipTest t;
      t.SetTempBase((dir.path() / "tmp").string());
      // ok collects every step, so a child exits 0 only if open, add and enable all succeeded.
      bool ok = t.Open(path, "");
      t.AddQuestion(MakeQuestion("added " + std::to_string(w)));
      ok = ok && t.LastError() == zeNone;
      // A change by index after the others changed the file: it finds the
      // question by name, not by a stale position.
      t.SetQuestionEnabled(0, true);
      ok = ok && t.LastError() == zeNone;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TZipTest t;
  t.SetTempBase((dir.path() / "tmp").string());
  ASSERT_TRUE(t.Open(path, ""));
  // The order of the added questions depends on scheduling, so both lists are sorted before they
  // are compared.
  std::vector<std::string> texts = Texts(t);
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> expected{"first"};
  for (int w = 0; w < kWriters; ++w) expected.push_back("added " + std::to_string(w));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);

  // An object whose list is stale appends at the end of the file's list and
  // refuses to write its stale order over it.
  TZipTest stale;
  stale.SetTempBase((dir.path() / "tmp").string());
  ASSERT_TRUE(stale.Open(path, ""));
  // t removes "first", which sat at position 0 because every child appended after it; this leaves
  // the file with 8 questions.
  t.DeleteQuestion(0);
  ASSERT_EQ(t.LastError(), zeNone);
  // stale still lists 9 questions. The move is refused, and stale reloads the 8 the file now
  // holds.
  stale.MoveQuestion(0, 1);
  EXPECT_EQ(stale.LastError(), zeUnknown);
  EXPECT_EQ(stale.QuestCount(), kWriters);  // the list now as the file has it
  // The add goes after the file's current list, which gives 9 questions with "last" at the end.
  stale.AddQuestion(MakeQuestion("last"));
  ASSERT_EQ(stale.LastError(), zeNone);
  EXPECT_EQ(Texts(stale).back(), "last");
  EXPECT_EQ(stale.QuestCount(), kWriters + 1);
}

// Extensions that leave no room for random characters once drew names for
// ever.
TEST_F(TZipTestTest, LongAttachmentExtensionsNeverLoop) {
  MakeTest({});
  WriteFileBytes(dir / "a.abcdefghijk", "first");
  WriteFileBytes(dir / "b.abcdefghijk", "second");
  // The 12-character extension fills the whole 12-character name and leaves no room for random
  // characters. The second round finds entries with those names already in the test.
  for (int round = 0; round < 2; ++round) {  // the second finds such entries already
    TTestQuestion q = MakeQuestion("long");
    q.Answers[0].AttachFile = (dir / "a.abcdefghijk").string();
    q.Answers[1].AttachFile = (dir / "b.abcdefghijk").string();
    zt.AddQuestion(q);
    ASSERT_EQ(zt.LastError(), zeNone);
  }
  zt.ExtractAttaches = true;
  TTestQuestion stored;
  zt.ReadQuestion(1, stored);
  ASSERT_EQ(zt.LastError(), zeNone);
  // The two answers still get distinct entries, and each keeps its own content.
  EXPECT_NE(stored.Answers[0].AttachFile, stored.Answers[1].AttachFile);
  EXPECT_EQ(ReadFileBytes(stored.Answers[0].AttachFile), "first");
  EXPECT_EQ(ReadFileBytes(stored.Answers[1].AttachFile), "second");
}

// A file that passes every check before it is added and still cannot be
// read (a /proc file says it is empty and is not) is left out: its question
// keeps no name of it, which would name nothing in the test.
TEST_F(TZipTestTest, AnAttachmentThatCannotBeReadLeavesNoNameBehind) {
  // A procfs file reports itself as a regular file even though its content cannot be read as the
  // size promises.
  const std::string unreadable = "/proc/self/status";
  ASSERT_TRUE(fs::is_regular_file(unreadable));
  WriteFileBytes(dir / "good.bmp", "a picture");
  // In each question, the question's own attachment and the third answer's are unreadable, while
  // the first answer's is a good file.
  const auto question = [&](const std::string& text) {
    TTestQuestion q = MakeQuestion(text, 3);
    q.AttachFile = unreadable;
    q.Answers[0].AttachFile = (dir / "good.bmp").string();
    q.Answers[2].AttachFile = unreadable;
    return q;
  };
  const struct {
    const char* name;
    std::function<void(TZipTest&)> add;
  } cases[] = {
      {"AddQuestion", [&](TZipTest& t) { t.AddQuestion(question("added")); }},
      {"InsertQuestion", [&](TZipTest& t) { t.InsertQuestion(question("inserted"), 0); }},
      {"AddQuestions",
       [&](TZipTest& t) {
         t.AddQuestions({question("first"), question("second")});
       }},
  };
  for (const auto& c : cases) {
    MakeTest({"plain"});
    c.add(zt);
    // The error names the unreadable path. The questions are still stored, each keeping the good
    // attachment.
    EXPECT_EQ(zt.LastError(), zeAttachFailed) << c.name;
    EXPECT_NE(zt.LastErrorDetail().find(unreadable), std::string::npos) << zt.LastErrorDetail();
    TZipTest reader;
    reader.SetTempBase((dir.path() / "tmp").string());
    ASSERT_TRUE(reader.Open(path, ""));
    std::set<std::string> named;
    for (int i = 0; i < reader.QuestCount(); ++i) {
      TTestQuestion q;
      reader.ReadQuestion(i, q);
      ASSERT_EQ(reader.LastError(), zeNone) << c.name;
      if (q.Text == "plain") continue;
      EXPECT_EQ(q.AttachFile, kNoAttachFile) << c.name << " " << q.Text;
      EXPECT_EQ(q.Answers[2].AttachFile, kNoAttachFile) << c.name << " " << q.Text;
      EXPECT_NE(q.Answers[0].AttachFile, kNoAttachFile) << c.name << " " << q.Text;
      named.insert(q.Answers[0].AttachFile);
    }
    // Every name a question keeps is an entry of the test, and nothing else
    // was added.
    std::vector<std::string> expected{"INDEX.SYS", "INFO.SYS"};
    for (const std::string& n : reader.QuestionNames()) expected.push_back(n);
    expected.insert(expected.end(), named.begin(), named.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected) << c.name;
  }
}

TEST_F(TZipTestTest, AttachmentNamesFromTheFileNeverLeaveTheWorkingFolder) {
  // A question file naming hostile attachments, stored by hand.
  TTestQuestion q = MakeQuestion("evil", 3);
  // Names stored in a question file: one climbs out of the folder, one is absolute, and one is a
  // valid 12-character name of a real entry.
  q.AttachFile = "../../xx.jpg";
  q.Answers[0].AttachFile = "/tmp/evil.ab";
  q.Answers[1].AttachFile = "OK123456.BMP";
  std::string bytes;
  ASSERT_TRUE(WriteQuestionBytes(q, bytes));
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "e2.ts2"), ZipResult::Ok);
  // The index lists the one question entry, with the line ending the index uses.
  ASSERT_EQ(w.Add("INDEX.SYS", "QEVIL000.QST\r\n", "PlumGarden", 6), ZipResult::Ok);
  ASSERT_EQ(w.Add("QEVIL000.QST", bytes, "PlumGarden", 6), ZipResult::Ok);
  ASSERT_EQ(w.Add("OK123456.BMP", "bmp", "PlumGarden", 6), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);

  zt.ExtractAttaches = true;
  ASSERT_TRUE(zt.Open((dir / "e2.ts2").string(), ""));
  // A link planted under an attachment's name is not written through.
  WriteFileBytes(dir / "victim", "untouched");
  // A symbolic link sits where the extraction would write OK123456.BMP, pointing at a file outside
  // the working folder.
  fs::create_symlink(dir / "victim", zt.WorkFolder() + "OK123456.BMP");
  TTestQuestion planted;
  zt.ReadQuestion(0, planted);
  EXPECT_EQ(ReadFileBytes(dir / "victim"), "untouched");
  // The link is removed, so the second read can extract normally.
  fs::remove(zt.WorkFolder() + "OK123456.BMP");
  TTestQuestion shown;
  zt.ReadQuestion(0, shown);
  EXPECT_EQ(zt.LastError(), zeNone);
  // Names that point outside the working folder read as no attachment. The valid one is extracted
  // into the working folder.
  EXPECT_EQ(shown.AttachFile, kNoAttachFile);
  EXPECT_EQ(shown.Answers[0].AttachFile, kNoAttachFile);
  EXPECT_EQ(shown.Answers[1].AttachFile, zt.WorkFolder() + "OK123456.BMP");
  EXPECT_EQ(ReadFileBytes(shown.Answers[1].AttachFile), "bmp");
  EXPECT_FALSE(fs::exists(dir.path() / "xx.jpg"));
  EXPECT_FALSE(fs::exists(dir.path() / "tmp" / "xx.jpg"));
}

TEST_F(TZipTestTest, SettingsMainValuesCaptionAndTheirNeighbours) {
  MakeTest({"A"});
  TTestSettings s;
  s.GlobalTimeLimit = 600;
  s.TimeLimitForAlTest = true;
  s.QuestsCount = 25;
  s.AnswersByOrder = true;
  s.ShowRightAnswer = 5;
  s.MissedCount = -1;
  // Line breaks in the test info are encoded before storing and decoded after reading.
  zt.SetTestInfo(EncodeLineBreaks("line one\r\nline two"));
  zt.WriteSettings(s);
  EXPECT_EQ(zt.LastError(), zeNone);
  EXPECT_TRUE(zt.SetCaption("Заголовок теста"_w.data()));
  EXPECT_TRUE(zt.WriteMainValue("Custom", "kept"));

  TZipTest other;
  ASSERT_TRUE(other.Open(path, ""));
  TTestSettings back;
  other.ReadSettings(back);
  EXPECT_EQ(back, s);
  EXPECT_EQ(DecodeLineBreaks(other.GetTestInfo()), "line one\r\nline two");
  EXPECT_EQ(other.GetCaption(), std::string("Заголовок теста"_w));
  EXPECT_EQ(other.ReadMainValue("Custom", ""), "kept");
  EXPECT_EQ(other.ReadMainValue("PackLevel", ""), "6");
  EXPECT_EQ(other.ReadMainValue("Absent", "dflt"), "dflt");
  // Booleans are stored as "1" and "0". NoLimitForInput was never set and is still written out, as
  // its default 0.
  const IniText info(Entry("INFO.SYS"));
  EXPECT_EQ(info.ReadString("TestSettings", "TimeLimitForAlTest", ""), "1");
  EXPECT_EQ(info.ReadString("TestSettings", "NoLimitForInput", ""), "0");
  // Values that are not numbers read as defaults.
  IniText edited(Entry("INFO.SYS"));
  edited.WriteString("TestSettings", "QuestsCount", "many");
  edited.WriteString("TestSettings", "QuestsByOrder", "yes");
  ASSERT_TRUE(other.WriteMainValue("x", "y"));  // keep the writer honest below
  // Rebuilds the archive over the same path. Every entry except INFO.SYS is copied as its stored
  // bytes, and the edited INFO.SYS is added in its place.
  ZipReader r;
  ASSERT_EQ(r.Open(path), ZipResult::Ok);
  ZipWriter w;
  ASSERT_EQ(w.Begin(path), ZipResult::Ok);
  for (const auto& e : r.Entries())
    if (e.Name != "INFO.SYS") {
      ASSERT_EQ(w.CopyRaw(r, e), ZipResult::Ok);
    }
  ASSERT_EQ(w.Add("INFO.SYS", edited.Text(), "PlumGarden", 6), ZipResult::Ok);
  ASSERT_EQ(w.Commit(r.Comment()), ZipResult::Ok);
  // An object reads the test as it was when it last opened or changed it,
  // until it opens it again.
  zt.ReadSettings(back);
  // zt still answers from the settings it loaded, 25, even though the file now holds "many".
  EXPECT_EQ(back.QuestsCount, 25);
  ASSERT_TRUE(zt.Open(path, ""));
  zt.ReadSettings(back);
  // After reopening, "many" reads as the default 10 and "yes" as false.
  EXPECT_EQ(back.QuestsCount, 10);
  EXPECT_FALSE(back.QuestsByOrder);
}

TEST_F(TZipTestTest, RepackChangesLevelAndPasswordAndKeepsEverything) {
  MakeTest({"A", "B"});
  ASSERT_TRUE(zt.SetCaption("Title"));
  WriteFileBytes(dir / "p.bmp", std::string(50000, 'z'));
  TTestQuestion q = MakeQuestion("C");
  q.AttachFile = (dir / "p.bmp").string();
  zt.AddQuestion(q);
  std::vector<int> progress;
  // Collects every percentage Repack reports.
  zt.OnProgress = [&](int p) { progress.push_back(p); };
  ASSERT_TRUE(zt.Repack("", 0));
  EXPECT_GE(std::count(progress.begin(), progress.end(), 100), 5);  // one per entry at least
  EXPECT_EQ(zt.GetPackLevel(), 0);
  ZipReader r;
  ASSERT_EQ(r.Open(path), ZipResult::Ok);
  // Level 0 stores every entry uncompressed.
  for (const auto& e : r.Entries()) EXPECT_EQ(e.Method, kMethodStored) << e.Name;
  TZipTest again;
  ASSERT_TRUE(again.Open(path, ""));
  EXPECT_EQ(again.ReadMainValue("PackLevel", ""), "0");
  EXPECT_EQ(again.GetPackLevel(), 0);
  EXPECT_EQ(again.GetCaption(), "Title");
  EXPECT_EQ(Texts(again), (std::vector<std::string>{"A", "B", "C"}));

  // ChangePassword rewrites the test; an object opening it afterwards is refused the old empty
  // password.
  ASSERT_TRUE(zt.ChangePassword("новый"_w.data()));
  EXPECT_FALSE(again.Open(path, ""));
  EXPECT_EQ(again.LastError(), zeNoPassword);
  ASSERT_TRUE(again.Open(path, std::string("новый"_w)));
  EXPECT_EQ(Texts(again), (std::vector<std::string>{"A", "B", "C"}));
  // Writes after the change use the new password.
  zt.AddQuestion(MakeQuestion("D"));
  // The question zt added after the change is readable with the new password.
  ASSERT_TRUE(again.Open(path, std::string("новый"_w)));
  EXPECT_EQ(Texts(again), (std::vector<std::string>{"A", "B", "C", "D"}));

  progress.clear();
  // With ProgressEnabled off, Repack makes no progress calls at all.
  zt.ProgressEnabled = false;
  ASSERT_TRUE(zt.Repack("", 9));
  EXPECT_TRUE(progress.empty());
}

TEST_F(TZipTestTest, SizesAndCompressionRatio) {
  // Entries all empty: ratio 0.
  ZipWriter w;
  ASSERT_EQ(w.Begin(path), ZipResult::Ok);
  ASSERT_EQ(w.Add("INDEX.SYS", "", "PlumGarden", 6), ZipResult::Ok);
  ASSERT_EQ(w.Add("INFO.SYS", "", "PlumGarden", 6), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  ASSERT_TRUE(zt.Open(path, ""));
  EXPECT_EQ(zt.CompressionRatio(), 0);
  EXPECT_EQ(zt.ArchiveSize(), fs::file_size(path));
  EXPECT_EQ(zt.FileName(), path);
  // A test whose info holds no PackLevel key reads level 0.
  EXPECT_EQ(zt.GetPackLevel(), 0);  // no "PackLevel": 0

  zt.SetPackLevel(6);
  MakeTest({"A"});
  WriteFileBytes(dir / "p.bmp", std::string(200000, 'z'));
  TTestQuestion q = MakeQuestion("B");
  q.AttachFile = (dir / "p.bmp").string();
  zt.AddQuestion(q);
  ZipReader r;
  ASSERT_EQ(r.Open(path), ZipResult::Ok);
  std::uint64_t sum = 0;
  for (const auto& e : r.Entries()) sum += e.UncompressedSize;
  // The ratio is 100 times the file size divided by the sum of uncompressed sizes. The 200000
  // bytes of 'z' compress to little, so the ratio stays under 10.
  const double exact = 100.0 * static_cast<double>(fs::file_size(path)) / static_cast<double>(sum);
  EXPECT_NEAR(zt.CompressionRatio(), exact, 0.5);
  EXPECT_LT(zt.CompressionRatio(), 10);
}

TEST_F(TZipTestTest, ExtractAttachmentsToCopiesOnlyAttachments) {
  MakeTest({"A"});
  WriteFileBytes(dir / "p.bmp", "picture");
  TTestQuestion q = MakeQuestion("B");
  q.AttachFile = (dir / "p.bmp").string();
  zt.AddQuestion(q);
  // The disabled question A has no attachment; B's picture is still exported.
  zt.SetQuestionEnabled(0, false);
  fs::create_directories(dir.path() / "out");
  zt.ExtractAttachmentsTo((dir.path() / "out").string());
  EXPECT_EQ(zt.LastError(), zeNone);
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(dir.path() / "out"))
    files.push_back(f.path().filename().string());
  // Exactly one file appears: the picture. No question or system entries are copied out.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ExtractFileExt(files[0]), ".bmp");
  EXPECT_EQ(ReadFileBytes(dir.path() / "out" / files[0]), "picture");
  // A folder that does not exist is not created.
  zt.ExtractAttachmentsTo((dir.path() / "missing").string());  // nothing happens
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST_F(TZipTestTest, WorkingFoldersArePerProcessUnderTheBase) {
  const fs::path shared = dir.path() / "tmp" / "_$ORV_NET";
  // The working folder is the base, then _$ORV_NET, then P followed by this process's id, ending
  // in a slash.
  EXPECT_EQ(zt.WorkFolder(), (shared / ("P" + std::to_string(::getpid()))).string() + "/");
  EXPECT_TRUE(fs::is_directory(zt.WorkFolder()));
  // The default lies in the system's temporary folder, not in "C:\".
  TZipTest fresh;
  EXPECT_EQ(fresh.WorkFolder().rfind(TempFolder() + "_$ORV_NET/", 0), 0u) << fresh.WorkFolder();

  // Objects of one process share the folder: ClearTemp of one empties both.
  MakeTest({});
  WriteFileBytes(dir / "p.bmp", "picture");
  TTestQuestion q = MakeQuestion("B");
  q.AttachFile = (dir / "p.bmp").string();
  zt.AddQuestion(q);
  zt.ExtractAttaches = true;
  TTestQuestion shown;
  zt.ReadQuestion(0, shown);
  ASSERT_TRUE(fs::exists(shown.AttachFile));
  TZipTest second;
  second.SetTempBase((dir.path() / "tmp").string());
  // A new object's SetTempBase empties the folder that every object of this process shares.
  EXPECT_FALSE(fs::exists(shown.AttachFile));  // SetTempBase emptied the shared folder
  zt.ReadQuestion(0, shown);
  ASSERT_TRUE(fs::exists(shown.AttachFile));
  // CleanTempOnRead empties before extracting.
  WriteFileBytes(zt.WorkFolder() + "stray.txt", "x");
  zt.CleanTempOnRead = true;
  zt.ReadQuestion(0, shown);
  // The stray file is gone while the attachment the same read extracted is in place, so the folder
  // was emptied before extracting.
  EXPECT_FALSE(fs::exists(zt.WorkFolder() + "stray.txt"));
  EXPECT_TRUE(fs::exists(shown.AttachFile));

  // Another program's folder is left alone; a dead program's is cleaned up.
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const fs::path dead = shared / ("P" + std::to_string(child));
  const fs::path alive = shared / ("P" + std::to_string(::getppid()));
  fs::create_directories(dead);
  fs::create_directories(alive);
  WriteFileBytes(dead / "f", "x");
  WriteFileBytes(alive / "f", "x");
  TZipTest third;
  third.SetTempBase((dir.path() / "tmp").string());
  // SetTempBase removed the dead process's folder and left the live one's file.
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive / "f"));

  // Destroy empties and removes the process's folder.
  const std::string work = zt.WorkFolder();
  {
    // This object's destructor empties and removes the P<pid> folder, the same folder zt uses.
    TZipTest last;
    last.SetTempBase((dir.path() / "tmp").string());
  }
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::exists(alive / "f"));
}

}  // namespace
}  // namespace orv
