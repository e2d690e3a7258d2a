// Changes of a test are appended after the archive: each change's result read
// back by a fresh open and by the full check, a change cut off at any byte,
// the compaction that reclaims replaced content, and Info-ZIP reading an
// archive that has been appended to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "model/Cp1251.h"
#include "model/QuestionFile.h"
#include "model/Random.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/ZipArchive.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace orv::literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr std::string_view kPassword = "pw";

std::string Noise(std::size_t size, std::uint64_t seed) {
  RandomSource rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng.Byte());
  return s;
}

// What a reader of the test sees: per question its text and its attachment's
// content, the question count limit of the settings, the title.
struct TestState {
  std::vector<std::string> questions;
  std::int32_t questsCount = 0;
  std::string caption;
  bool operator==(const TestState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TestState& s) {
  os << "{";
  for (const std::string& q : s.questions) os << q.substr(0, 40) << "; ";
  return os << "count " << s.questsCount << ", title " << s.caption << "}";
}

class TestAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Rng().Seed(11);
    fs::create_directories(dir.path() / "tmp");
    zt.SetTempBase((dir.path() / "tmp").string());
    path = (dir / "t.ts2").string();
  }

  // A question whose attachment (when `attachSize` > 0) is incompressible
  // noise drawn from its text, so sizes of dead and live bytes are plain.
  TTestQuestion Question(const std::string& text, std::size_t attachSize) {
    TTestQuestion q;
    q.QuestType = qtSingle;
    q.Text = text;
    for (int i = 0; i < 2; ++i) {
      TTestAnswer a;
      a.Text = text + " answer " + std::to_string(i);
      a.Prior = static_cast<std::int8_t>(i == 0 ? 10 : -10);
      q.Answers.push_back(a);
    }
    if (attachSize > 0) {
      const fs::path file = dir.path() / (text + ".bmp");
      WriteFileBytes(file, Noise(attachSize, std::hash<std::string>()(text)));
      q.AttachFile = file.string();
    }
    return q;
  }
  static std::string Described(const std::string& text, std::size_t attachSize) {
    return text + "|" + (attachSize ? Noise(attachSize, std::hash<std::string>()(text)) : "");
  }

  void MakeTest(const std::vector<std::pair<std::string, std::size_t>>& questions) {
    ASSERT_TRUE(zt.CreateNew(path, kPassword));
    ASSERT_TRUE(zt.Open(path, kPassword));
    for (const auto& [text, size] : questions) {
      zt.AddQuestion(Question(text, size));
      ASSERT_EQ(zt.LastError(), zeNone) << text;
    }
  }

  // The test as a fresh object opens it; every question and attachment read.
  TestState Read(const std::string& file) {
    TZipTest t;
    t.ExtractAttaches = true;
    t.CleanTempOnRead = true;
    t.SetTempBase((dir.path() / "readtmp").string());
    TestState s;
    EXPECT_TRUE(t.Open(file, kPassword)) << int(t.LastError()) << " " << t.LastErrorDetail();
    for (int i = 0; i < t.QuestCount(); ++i) {
      TTestQuestion q;
      t.ReadQuestion(i, q);
      EXPECT_EQ(t.LastError(), zeNone) << i << " " << t.LastErrorDetail();
      s.questions.push_back(q.Text + "|" +
                            (q.AttachFile == kNoAttachFile ? "" : ReadFileBytes(q.AttachFile)));
    }
    TTestSettings settings;
    t.ReadSettings(settings);
    s.questsCount = settings.QuestsCount;
    s.caption = t.GetCaption();
    return s;
  }

  // The full check: every local header read at open, every entry inflated
  // and its CRC checked.
  void ExpectFullCheckPasses(const std::string& file) {
    ZipReader r;
    ASSERT_EQ(r.Open(file, kOrvSignatures, ZipOpenMode::Full), ZipResult::Ok) << r.LastDetail();
    TZipTest t;
    t.SetTempBase((dir.path() / "readtmp").string());
    ASSERT_TRUE(t.Open(file, kPassword));
    for (const auto& d : t.VerifyEntries()) ADD_FAILURE() << d.Name << ": " << d.Detail;
  }

  TempDir dir;
  TZipTest zt;
  std::string path;
};

TEST_F(TestAppendTest, EachChangeIsAppendedAndReadsBackWhole) {
  const struct {
    const char* what;
    std::function<void(TZipTest&)> change;
    std::function<void(TestState&)> expect;
  } cases[] = {
      {"write a question with a new attachment",
       [&](TZipTest& t) { t.WriteQuestion(0, Question("A2", 50000)); },
       [&](TestState& s) { s.questions[0] = Described("A2", 50000); }},
      {"write a question without its attachment",
       [&](TZipTest& t) { t.WriteQuestion(1, Question("B2", 0)); },
       [&](TestState& s) { s.questions[1] = Described("B2", 0); }},
      {"insert a question", [&](TZipTest& t) { t.InsertQuestion(Question("N", 3000), 1); },
       [&](TestState& s) { s.questions.insert(s.questions.begin() + 1, Described("N", 3000)); }},
      {"add a question", [&](TZipTest& t) { t.AddQuestion(Question("N", 0)); },
       [&](TestState& s) { s.questions.push_back(Described("N", 0)); }},
      {"delete a question", [&](TZipTest& t) { t.DeleteQuestion(1); },
       [&](TestState& s) { s.questions.erase(s.questions.begin() + 1); }},
      {"move a question", [&](TZipTest& t) { t.MoveQuestion(0, 2); },
       [&](TestState& s) {
         std::rotate(s.questions.begin(), s.questions.begin() + 1, s.questions.end());
       }},
      {"disable a question", [&](TZipTest& t) { t.SetQuestionEnabled(2, false); },
       [&](TestState& s) { s.questions.pop_back(); }},
      {"change the settings",
       [&](TZipTest& t) {
         TTestSettings s;
         s.QuestsCount = 17;
         t.WriteSettings(s);
       },
       [&](TestState& s) { s.questsCount = 17; }},
      {"change the title", [&](TZipTest& t) { EXPECT_TRUE(t.SetCaption("Физика")); },
       [&](TestState& s) { s.caption = "Физика"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Small enough changes that the dead bytes stay below the live ones.
    MakeTest({{"A", 60000}, {"B", 30000}, {"C", 0}});
    const TestState before = Read(path);
    ASSERT_EQ(before.questions.size(), 3u);
    const std::string old = ReadFileBytes(path);
    c.change(zt);
    ASSERT_EQ(zt.LastError(), zeNone) << zt.LastErrorDetail();
    const std::string now = ReadFileBytes(path);
    // Appended: the archive before the change is still there, byte for byte.
    ASSERT_GT(now.size(), old.size());
    EXPECT_EQ(now.compare(0, old.size(), old), 0);
    TestState expected = before;
    c.expect(expected);
    EXPECT_EQ(Read(path), expected);
    ExpectFullCheckPasses(path);
  }
}

// A change cut off at any byte (a crash, a full disk) leaves the test as it
// was; the next change cuts the torn tail and builds on the old state.
TEST_F(TestAppendTest, AChangeCutAtAnyByteLeavesTheOldTest) {
  MakeTest({{"A", 20000}, {"B", 30000}, {"C", 3000}});
  const std::string old = ReadFileBytes(path);
  const TestState oldState = Read(path);
  zt.WriteQuestion(0, Question("A2", 8000));
  ASSERT_EQ(zt.LastError(), zeNone);
  const std::string full = ReadFileBytes(path);
  ASSERT_EQ(full.compare(0, old.size(), old), 0);
  TestState newState = oldState;
  newState.questions[0] = Described("A2", 8000);
  ASSERT_EQ(Read(path), newState);

  // Random cuts through the new entries, and every byte of the new
  // directory and end record, where the old and the new end meet.
  const std::size_t tail = full.size() - old.size();
  std::vector<std::size_t> cuts{0};
  RandomSource rng(2026);
  for (std::size_t at = 1; at < tail; at += 1 + rng.Below(300)) cuts.push_back(at);
  for (std::size_t at = tail > 400 ? tail - 400 : 0; at < tail; ++at) cuts.push_back(at);
  for (std::size_t cut : cuts) {
    WriteFileBytes(path, full.substr(0, old.size() + cut));
    ASSERT_EQ(Read(path), oldState) << "cut after " << cut << " of " << tail << " bytes";
  }
  WriteFileBytes(path, full);
  ASSERT_EQ(Read(path), newState);

  // On a torn file: the tail goes, the old test and the new change stay, and
  // the torn file is kept aside whole.
  const std::string torn = full.substr(0, old.size() + tail / 2);
  WriteFileBytes(path, torn);
  TZipTest writer;
  writer.SetTempBase((dir.path() / "tmp2").string());
  ASSERT_TRUE(writer.Open(path, kPassword));
  writer.MoveQuestion(0, 1);
  ASSERT_EQ(writer.LastError(), zeNone);
  TestState moved = oldState;
  std::swap(moved.questions[0], moved.questions[1]);
  EXPECT_EQ(Read(path), moved);
  EXPECT_EQ(ReadFileBytes(path).compare(0, old.size(), old), 0);
  ExpectFullCheckPasses(path);
  std::vector<std::string> kept;
  for (const auto& f : fs::directory_iterator(dir.path()))
    if (f.path().filename().string().rfind("t.ts2.damaged-", 0) == 0)
      kept.push_back(ReadFileBytes(f.path()));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0] == torn);
}

// The real writer stopped at a byte of its append (the disk full there):
// the change fails with the error it always gave, and the file is the old
// one byte for byte.
TEST_F(TestAppendTest, AnAppendStoppedAtAnyByteFailsAndCutsItsBytes) {
  MakeTest({{"A", 20000}, {"B", 0}});
  const std::string old = ReadFileBytes(path);
  const TestState oldState = Read(path);
  RandomSource rng(5);
  for (int round = 0; round < 25; ++round) {
    // Less than the change writes: about 25 KB for the attachment alone.
    const std::uint64_t budget = rng.Below(25000);
    SCOPED_TRACE(budget);
    SetWriteFailureAfter(budget);
    zt.WriteQuestion(1, Question("B2", 25000));
    SetWriteFailureAfter(std::nullopt);
    EXPECT_EQ(zt.LastError(), zeUnknown);
    ASSERT_TRUE(ReadFileBytes(path) == old);
  }
  EXPECT_EQ(Read(path), oldState);
}

TEST_F(TestAppendTest, DeadBytesBeyondTheLiveOnesAreReclaimed) {
  // A small test: its settings changed again and again would soon be
  // mostly dead bytes.
  MakeTest({{"S", 0}});
  for (int i = 0; i < 40; ++i) {
    TTestSettings s;
    s.QuestsCount = i;
    zt.WriteSettings(s);
    ASSERT_EQ(zt.LastError(), zeNone);
    ASSERT_LE(zt.DeadBytes(), zt.ArchiveSize() - zt.DeadBytes()) << i;
  }
  EXPECT_EQ(Read(path).questsCount, 39);

  // About 100 KB live in attachments; each rewrite of A replaces 60 KB.
  MakeTest({{"A", 60000}, {"B", 40000}});
  EXPECT_LT(zt.DeadBytes(), 2000u);  // the indexes the additions replaced
  const std::string compact = ReadFileBytes(path);

  zt.WriteQuestion(0, Question("A2", 60000));
  ASSERT_EQ(zt.LastError(), zeNone);
  const std::uint64_t dead = zt.DeadBytes();
  EXPECT_GT(dead, 60000u);
  EXPECT_LT(dead, zt.ArchiveSize() - dead);
  EXPECT_EQ(ReadFileBytes(path).compare(0, compact.size(), compact), 0);

  // A second rewrite would leave 120 KB dead beside 100 KB live: the file is
  // rewritten whole instead.
  zt.WriteQuestion(0, Question("A3", 60000));
  ASSERT_EQ(zt.LastError(), zeNone);
  EXPECT_EQ(zt.DeadBytes(), 0u);
  EXPECT_LT(zt.ArchiveSize(), compact.size() + 10000);
  const TestState expected{
      {Described("A3", 60000), Described("B", 40000)}, TTestSettings{}.QuestsCount, ""};
  EXPECT_EQ(Read(path), expected);
  ExpectFullCheckPasses(path);
}

TEST_F(TestAppendTest, RepackAndCompactCopiesHoldNoDeadBytes) {
  MakeTest({{"A", 30000}, {"B", 30000}, {"C", 0}});
  zt.WriteQuestion(0, Question("A2", 20000));
  zt.SetCaption("Title");
  ASSERT_EQ(zt.LastError(), zeNone);
  const std::uint64_t dead = zt.DeadBytes();
  ASSERT_GT(dead, 30000u);
  const TestState state = Read(path);
  const std::string appended = ReadFileBytes(path);

  const std::string copy = (dir / "export.ts2").string();
  ASSERT_TRUE(zt.SaveCompactCopy(copy)) << zt.LastErrorDetail();
  EXPECT_EQ(fs::file_size(copy), appended.size() - dead);
  EXPECT_EQ(Read(copy), state);
  ExpectFullCheckPasses(copy);
  TZipTest exported;
  exported.SetTempBase((dir.path() / "readtmp").string());
  ASSERT_TRUE(exported.Open(copy, kPassword));
  EXPECT_EQ(exported.DeadBytes(), 0u);
  EXPECT_TRUE(ReadFileBytes(path) == appended);  // the test itself unchanged

  // Never over the test itself, nor into a folder that is not there.
  EXPECT_FALSE(zt.SaveCompactCopy(path));
  EXPECT_EQ(zt.LastError(), zeReadWrite);
  EXPECT_FALSE(zt.SaveCompactCopy((dir / "missing" / "x.ts2").string()));
  EXPECT_EQ(zt.LastError(), zeReadWrite);
  EXPECT_TRUE(ReadFileBytes(path) == appended);

  // Repack rewrites whole, whatever the dead bytes.
  ASSERT_TRUE(zt.Repack(kPassword, 6));
  EXPECT_EQ(zt.DeadBytes(), 0u);
  EXPECT_EQ(Read(path), state);
}

bool HaveUnzip() {
  return std::system("command -v unzip >/dev/null") == 0;
}

TEST_F(TestAppendTest, InfoZipReadsAnAppendedTest) {
  if (!HaveUnzip()) GTEST_SKIP() << "Info-ZIP unzip not installed";
  MakeTest({{"A", 30000}, {"B", 20000}});
  zt.WriteQuestion(0, Question("A2", 25000));
  zt.MoveQuestion(0, 1);
  ASSERT_EQ(zt.LastError(), zeNone);
  ASSERT_GT(zt.DeadBytes(), 0u);
  TTestQuestion a2;
  zt.ReadQuestion(1, a2);
  ASSERT_NE(a2.AttachFile, kNoAttachFile);
  const std::string attachEntry = a2.AttachFile;
  const std::string index = [&] {
    std::string text;
    for (const std::string& n : zt.QuestionNames()) text += n + "\r\n";
    return text;
  }();

  // Other tools read ours with the standard signatures put back; the
  // earlier directories stay behind as unreferenced bytes.
  std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(SwapSignatures(bytes, kOrvSignatures, kStandardZipSignatures), ZipResult::Ok);
  const std::string zip = (dir / "appended.zip").string();
  WriteFileBytes(zip, bytes);
  const std::string password = "PlumGarden" + std::string(kPassword);
  EXPECT_EQ(std::system(("unzip -t -P " + password + " '" + zip + "' >/dev/null 2>&1").c_str()), 0);
  const std::string out = (dir / "printed").string();
  ASSERT_EQ(
      std::system(("unzip -p -P " + password + " '" + zip + "' INDEX.SYS >'" + out + "'").c_str()),
      0);
  EXPECT_EQ(ReadFileBytes(out), index);
  ASSERT_EQ(
      std::system(("unzip -p -P " + password + " '" + zip + "' " + attachEntry + " >'" + out + "'")
                      .c_str()),
      0);
  EXPECT_TRUE(ReadFileBytes(out) == Noise(25000, std::hash<std::string>()("A2")));
}

// The bytes this process has read from files so far (read, pread and the like).
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

TEST_F(TestAppendTest, AnAdditionReadsTheDirectoryOnce) {
  // A test of 20,000 questions, whose directory (about 1.2 MB) outweighs
  // everything else an addition reads: the index, the settings, a question.
  const std::string password = "PlumGarden" + std::string(kPassword);
  {
    ZipWriter w;
    ASSERT_EQ(w.Begin(path), ZipResult::Ok);
    std::string index;
    std::string bytes;
    ASSERT_TRUE(WriteQuestionBytes(Question("q", 0), bytes));
    for (int i = 0; i < 20000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Q%07d.QST", i);
      ASSERT_EQ(w.Add(name, bytes, password, 6), ZipResult::Ok);
      index += std::string(name) + "\r\n";
    }
    ASSERT_EQ(w.Add("INDEX.SYS", index, password, 6), ZipResult::Ok);
    ASSERT_EQ(w.Add("INFO.SYS", "[MAIN]\r\nPackLevel=6\r\n", password, 6), ZipResult::Ok);
    ASSERT_EQ(w.Commit("many"), ZipResult::Ok);
  }
  ZipReader r;
  ASSERT_EQ(r.Open(path, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
  const std::uint64_t directory = r.ValidEnd() - r.DirectoryOffset();
  const std::uint64_t index = r.Find("INDEX.SYS")->DataSize;
  r.Close();

  // As "orvnet test add" does it: open, add one question.
  const std::uint64_t before = BytesReadSoFar();
  ASSERT_TRUE(zt.Open(path, kPassword));
  zt.AddQuestion(Question("new", 5000));
  ASSERT_EQ(zt.LastError(), zeNone) << zt.LastErrorDetail();
  const std::uint64_t read = BytesReadSoFar() - before;
  EXPECT_LT(read, directory + index + directory / 4)
      << "directory " << directory << " bytes, index " << index << " bytes";
  EXPECT_EQ(zt.QuestCount(), 20001);
  EXPECT_EQ(Read(path).questions.back(), Described("new", 5000));
}

TEST_F(TestAppendTest, AnArchivePastItsEntryLimitIsRefusedBeforeAnyWork) {
  // The end record counts entries in 16 bits: 65,535 entries, two of them
  // the index and the settings. Each question is an entry, and so is each
  // attachment it names.
  const fs::path picture = dir.path() / "p.bmp";
  WriteFileBytes(picture, "BM picture");
  struct Case {
    const char* what;
    int questions;
    bool attached;
    bool fits;
  };
  const Case cases[] = {
      {"exactly the limit", 65533, false, true},
      {"one question past it", 65534, false, false},
      {"questions and their attachments past it", 40000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(zt.CreateNew(path, kPassword));
    ASSERT_TRUE(zt.Open(path, kPassword));
    std::vector<TTestQuestion> questions(static_cast<std::size_t>(c.questions));
    for (TTestQuestion& q : questions)
      q.AttachFile = c.attached ? picture.string() : std::string(kNoAttachFile);
    const std::string empty = ReadFileBytes(path);
    zt.AddQuestions(std::move(questions));
    if (!c.fits) {
      EXPECT_EQ(zt.LastError(), zeTooManyEntries) << zt.LastErrorDetail();
      EXPECT_NE(zt.LastErrorDetail().find("65535"), std::string::npos) << zt.LastErrorDetail();
      EXPECT_EQ(zt.QuestCount(), 0);
      EXPECT_EQ(ReadFileBytes(path), empty);
      continue;
    }
    ASSERT_EQ(zt.LastError(), zeNone) << zt.LastErrorDetail();
    EXPECT_EQ(zt.QuestCount(), c.questions);
    // A full archive takes no further entry, and says why in words.
    const std::string full = ReadFileBytes(path);
    zt.AddQuestion(Question("one more", 0));
    EXPECT_EQ(zt.LastError(), zeTooManyEntries) << zt.LastErrorDetail();
    EXPECT_EQ(ZipErrorText(zt.LastError()),
              "архив переполнен: в тесте может быть не больше 65 533 вопросов и вложений"_w);
    EXPECT_EQ(zt.QuestCount(), c.questions);
    EXPECT_EQ(ReadFileBytes(path), full);
    // A change that keeps the count still goes in.
    TTestSettings settings;
    settings.QuestsCount = 7;
    zt.WriteSettings(settings);
    EXPECT_EQ(zt.LastError(), zeNone) << zt.LastErrorDetail();
    TZipTest fresh;
    fresh.SetTempBase((dir.path() / "readtmp").string());
    ASSERT_TRUE(fresh.Open(path, kPassword));
    EXPECT_EQ(fresh.QuestCount(), c.questions);
  }
}

}  // namespace
}  // namespace orv
