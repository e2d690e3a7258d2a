// The files behind the editor's attachments: the size trailer of formula and
// OLE files, the copy an author saves, and the author's own file when a
// question is stored with it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "editing/AttachFiles.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct TrailerCase {
  const char* name;
  std::string file;
  std::string object;  // what the file holds before its trailer
  TObjectSize size;
};

TEST(SizeTrailer, ReadFromTheLastFourBytes) {
  const TrailerCase cases[] = {
      {"height 200, width 300", Bytes({'O', 'B', 'J', 0x00, 0xC8, 0x01, 0x2C}), "OBJ", {300, 200}},
      {"trailer alone", Bytes({0x01, 0x00, 0x00, 0x02}), "", {2, 256}},
      {"high bytes above 127", Bytes({'x', 0xFF, 0xFE, 0x80, 0x01}), "x", {0x8001, 0xFFFE}},
      {"three bytes: no trailer", "abc", "abc", {0, 0}},
      {"one byte", "a", "a", {0, 0}},
      {"empty", "", "", {0, 0}},
  };
  for (const TrailerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SizeFromTrailer(c.file), c.size);
    const TObjectFile split = SplitObjectFile(c.file);
    EXPECT_EQ(split.Object, c.object);
    EXPECT_EQ(split.Size, c.size);
  }
  EXPECT_EQ(SizeTrailer({300, 200}), Bytes({0x00, 0xC8, 0x01, 0x2C}));
}

TEST(SizeTrailer, ResizedAndSavedTwiceHoldsOneTrailer) {
  TempDir dir;
  const std::string file = (dir / "AbCd1234.FME").string();
  const std::string object = "equation object stream";
  WriteFileBytes(file, object + SizeTrailer({40, 20}));

  TObjectFile loaded;
  ASSERT_TRUE(ReadObjectFile(file, loaded));
  EXPECT_EQ(loaded.Object, object);
  EXPECT_EQ(loaded.Size, (TObjectSize{40, 20}));
  loaded.Size = {300, 200};
  ASSERT_TRUE(WriteObjectFile(file, loaded));
  ASSERT_TRUE(WriteObjectFile(file, loaded));
  EXPECT_EQ(ReadFileBytes(file), object + Bytes({0x00, 0xC8, 0x01, 0x2C}));

  // Read back and saved again, as the next edit of the question does.
  TObjectFile again;
  ASSERT_TRUE(ReadObjectFile(file, again));
  EXPECT_EQ(again, loaded);
  again.Size = {7, 9};
  ASSERT_TRUE(WriteObjectFile(file, again));
  EXPECT_EQ(ReadFileBytes(file), object + Bytes({0x00, 0x09, 0x00, 0x07}));

  // A short file has no trailer to replace: it gets its first one.
  const std::string shortFile = (dir / "short.OLE").string();
  WriteFileBytes(shortFile, "ab");
  TObjectFile s;
  ASSERT_TRUE(ReadObjectFile(shortFile, s));
  s.Size = {1, 2};
  ASSERT_TRUE(WriteObjectFile(shortFile, s));
  ASSERT_TRUE(WriteObjectFile(shortFile, s));
  EXPECT_EQ(ReadFileBytes(shortFile), "ab" + Bytes({0, 2, 0, 1}));
}

TEST(SizeTrailer, UnreadableAndUnwritableFilesFail) {
  TempDir dir;
  TObjectFile f;
  EXPECT_FALSE(ReadObjectFile((dir / "missing.FME").string(), f));
  EXPECT_FALSE(ReadObjectFile(dir.path().string(), f));  // a folder
  fs::create_directories(dir / "in-the-way.FME");
  EXPECT_FALSE(WriteObjectFile((dir / "in-the-way.FME").string(), {"x", {1, 1}}));
  EXPECT_FALSE(WriteObjectFile((dir / "no-such-folder" / "a.FME").string(), {"x", {1, 1}}));
}

TEST(CopyAttachment, CopiesOrFailsLeavingTheTarget) {
  TempDir dir;
  const std::string source = (dir / "picture.jpg").string();
  WriteFileBytes(source, "JPEG bytes");
  const std::string target = (dir / "saved.jpg").string();
  WriteFileBytes(target, "older copy");
  ASSERT_TRUE(CopyAttachmentTo(source, target));
  EXPECT_EQ(ReadFileBytes(target), "JPEG bytes");
  EXPECT_EQ(ReadFileBytes(source), "JPEG bytes");

  // A folder where the file goes, a missing folder, a missing source.
  fs::create_directories(dir / "folder.jpg");
  EXPECT_FALSE(CopyAttachmentTo(source, (dir / "folder.jpg").string()));
  EXPECT_TRUE(fs::is_directory(dir / "folder.jpg"));
  EXPECT_TRUE(fs::is_empty(dir / "folder.jpg"));
  EXPECT_FALSE(CopyAttachmentTo(source, (dir / "none" / "x.jpg").string()));
  EXPECT_FALSE(CopyAttachmentTo((dir / "gone.jpg").string(), target));
  EXPECT_EQ(ReadFileBytes(target), "JPEG bytes");
  // Nothing was left beside the targets.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.jpg", "picture.jpg", "saved.jpg"}));
}

TEST(CopyAttachment, MessageNamesTheChosenFile) {
  EXPECT_EQ(
      FillIn(attachtexts::kCopyFailed, "/home/a/x.jpg"),
      Utf8ToCp1251("Не удалось сохранить файл \"/home/a/x.jpg\". Возможно, нет места на диске"));
  EXPECT_EQ(FillIn("%s and %s", "one", "two"), "one and two");
  EXPECT_EQ(FillIn("%s", "%s"), "%s");
}

// The author attaches a file that lies outside the working folder and whose
// bare name is already an entry of the test (the name of the attachment the
// question had). Storing the question reads the file and leaves it be.
TEST(AuthorsFile, NeverRenamedOrMovedWhenItsNameIsAnEntry) {
  TempDir dir;
  Rng().Seed(11);
  fs::create_directories(dir / "tmp");
  TZipTest zt;
  zt.SetTempBase((dir / "tmp").string());
  const std::string test = (dir / "t.ts2").string();
  ASSERT_TRUE(zt.CreateNew(test, ""));
  ASSERT_TRUE(zt.Open(test, ""));

  const std::string first = (dir / "first.jpg").string();
  WriteFileBytes(first, "first picture");
  TTestQuestion q;
  q.Text = "q";
  q.AttachFile = first;
  TTestAnswer a;
  a.Text = "a";
  a.AttachFile = first;
  q.Answers.push_back(a);
  zt.AddQuestion(q);
  ASSERT_EQ(zt.LastError(), zeNone);
  TTestQuestion stored;
  zt.ReadQuestion(0, stored);
  ASSERT_EQ(stored.AttachFile.size(), 12u);
  const std::string entry = stored.AttachFile;
  const std::string answerEntry = stored.Answers[0].AttachFile;

  // The author's own files, named as the entries are.
  fs::create_directories(dir / "author");
  const std::string own = (dir / "author" / entry).string();
  const std::string ownAnswer = (dir / "author" / answerEntry).string();
  WriteFileBytes(own, "author's picture");
  WriteFileBytes(ownAnswer, "author's answer picture");
  struct stat before {
  }, beforeAnswer{};
  ASSERT_EQ(::stat(own.c_str(), &before), 0);
  ASSERT_EQ(::stat(ownAnswer.c_str(), &beforeAnswer), 0);

  q.AttachFile = own;
  q.Answers[0].AttachFile = ownAnswer;
  zt.WriteQuestion(0, q);
  ASSERT_EQ(zt.LastError(), zeNone);

  struct stat after {
  }, afterAnswer{};
  ASSERT_EQ(::stat(own.c_str(), &after), 0);
  ASSERT_EQ(::stat(ownAnswer.c_str(), &afterAnswer), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(afterAnswer.st_ino, beforeAnswer.st_ino);
  EXPECT_EQ(ReadFileBytes(own), "author's picture");
  EXPECT_EQ(ReadFileBytes(ownAnswer), "author's answer picture");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "author")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{entry, answerEntry};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  // The test holds the author's bytes under entry names of its own.
  zt.ExtractAttaches = true;
  TTestQuestion back;
  zt.ReadQuestion(0, back);
  ASSERT_EQ(zt.LastError(), zeNone);
  EXPECT_EQ(ReadFileBytes(back.AttachFile), "author's picture");
  EXPECT_EQ(ReadFileBytes(back.Answers[0].AttachFile), "author's answer picture");
  EXPECT_NE(back.AttachFile, own);
  EXPECT_EQ(fs::path(back.AttachFile).parent_path(), fs::path(zt.WorkFolder()).parent_path());
}

}  // namespace
}  // namespace orv
