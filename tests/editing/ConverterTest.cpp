// The converter of older tests. The older files are made here with Info-ZIP
// `zip` (standard signatures, traditional encryption under the fixed
// passwords) from a "Main.ust" written with the older encoding; each is
// converted and the new test read back field by field. Then the faults:
// leftovers of an earlier run, names with folders, too many answers, a
// damaged "Main.ust" beside an existing target, a hostile count.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "editing/Converter.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// One question as "Main.ust" stores it.
struct OldQuestion {
  std::string Text;
  std::string Attach;  // bare name or empty
  std::string Priority = "1";
  std::string TimeLimit = "0";
  std::string Kind = "0";
  std::vector<std::pair<std::string, std::string>> Answers;  // text, value
};

std::string MainUst(const std::vector<OldQuestion>& questions) {
  std::string s = std::to_string(questions.size()) + "\r\n";
  for (const OldQuestion& q : questions) {
    s += EncodeOldText(q.Text) + "\r\n";
    s += EncodeOldText(q.Attach) + "\r\n";
    s += q.Priority + "\r\n" + q.TimeLimit + "\r\n" + q.Kind + "\r\n";
    s += std::to_string(q.Answers.size()) + "\r\n";
    for (const auto& [text, value] : q.Answers) s += EncodeOldText(text) + "\r\n" + value + "\r\n";
  }
  return s;
}

std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// Zips `files` (name, bytes) into `archive` under `password`, the comment
// given when `comment` is set (an existing archive is added to).
void Zip(const TempDir& dir, const fs::path& archive, std::string_view password,
         const std::map<std::string, std::string>& files, const std::string* comment) {
  const fs::path stage = dir / "stage";
  fs::remove_all(stage);
  fs::create_directories(stage);
  std::string names;
  for (const auto& [name, bytes] : files) {
    WriteFileBytes(stage / name, bytes);
    names += " " + Quoted(stage / name);
  }
  std::string command = "zip -q -j -P '" + std::string(password) + "' ";
  if (comment) {
    WriteFileBytes(dir / "comment.txt", *comment);
    command += "-z ";
  }
  command += Quoted(archive) + names;
  if (comment) command += " < " + Quoted(dir / "comment.txt");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class ConverterTest : public ::testing::Test {
 protected:
  ConverterTest() {
    fs::create_directories(dir / "Tests");
    converter.SetWorkFolder((dir / "CONV").string());
  }

  // An older test of `questions` with `files` attached, all under the first
  // password.
  fs::path MakeOld(const std::string& name, const std::vector<OldQuestion>& questions,
                   const std::string& comment, std::map<std::string, std::string> files = {}) {
    files["Main.ust"] = MainUst(questions);
    const fs::path file = dir / name;
    Zip(dir, file, kOldTestPassword, files, &comment);
    return file;
  }

  // The converted test's questions, as the editor reads them.
  std::vector<TTestQuestion> ReadBack(const fs::path& file, std::string* title = nullptr,
                                      std::string* comment = nullptr) {
    TZipTest t;
    t.SetTempBase((dir / "reader").string());
    t.ExtractAttaches = true;
    EXPECT_TRUE(t.Open(file.string(), "")) << int(t.LastError());
    if (title) *title = t.GetCaption();
    if (comment) *comment = t.GetTestInfo();
    std::vector<TTestQuestion> out;
    for (int i = 0; i < t.QuestCount(); ++i) {
      TTestQuestion q;
      t.ReadQuestion(i, q);
      EXPECT_EQ(t.LastError(), zeNone);
      if (q.AttachFile != kNoAttachFile) {
        attachBytes.push_back(ReadFileBytes(q.AttachFile));
        q.AttachFile = "attached";
      }
      out.push_back(std::move(q));
    }
    return out;
  }

  TempDir dir;
  TConverter converter;
  std::vector<std::string> attachBytes;
};

TEST_F(ConverterTest, PasswordsHaveTheirFixedLengths) {
  EXPECT_EQ(kOldTestPassword.size(), 16u);
  EXPECT_EQ(kOldTestPassword2.size(), 14u);
}

TEST(OldTextTest, DecodingAddsOneToEveryByte) {
  EXPECT_EQ(DecodeOldText(std::string("\x40\xFF\x00\xA3", 4)), std::string("\x41\x00\x01\xA4", 4));
  const std::string all = [] {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
  }();
  EXPECT_EQ(DecodeOldText(EncodeOldText(all)), all);
}

TEST_F(ConverterTest, ConvertsEveryFieldWithAttachmentsTitleAndComment) {
  const std::string picture = "\x89PNG picture bytes";
  const std::string sound = "RIFF sound";
  std::vector<OldQuestion> old(3);
  old[0].Text = Utf8ToCp1251("Столица Франции?\r\nВыберите один ответ");
  old[0].Attach = "map.png";
  old[0].Priority = "3";
  old[0].TimeLimit = "45";
  old[0].Kind = "0";
  old[0].Answers = {{Utf8ToCp1251("Париж"), "10"}, {Utf8ToCp1251("Лион"), "0"}};
  old[1].Text = Utf8ToCp1251("Простые числа");
  old[1].Attach = "TUNE.WAV";
  old[1].Kind = "1";
  old[1].Answers = {{"2", "5"}, {"4", "-5"}, {"7", "5"}};
  old[2].Text = Utf8ToCp1251("Назовите реку");
  old[2].Kind = "2 (typed)";
  old[2].Answers = {{Utf8ToCp1251("Волга") + "\xA4" + Utf8ToCp1251("волга"), "10"}};
  const fs::path source =
      MakeOld("old.tst", old, Utf8ToCp1251("Заголовок") + "\xA4" + Utf8ToCp1251("Комментарий"),
              {{"map.png", picture}, {"tune.wav", sound}});
  std::vector<int> progress;
  converter.OnProgress = [&](int p) { progress.push_back(p); };
  const fs::path target = dir / "Tests" / "old.ts2";
  ASSERT_TRUE(converter.Convert(source.string(), target.string())) << converter.ErrorText();
  EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
  EXPECT_TRUE(converter.WarningText().empty());

  std::string title, comment;
  const std::vector<TTestQuestion> got = ReadBack(target, &title, &comment);
  EXPECT_EQ(title, Utf8ToCp1251("Заголовок"));
  EXPECT_EQ(comment, Utf8ToCp1251("Комментарий"));

  std::vector<TTestQuestion> want(3);
  for (TTestQuestion& q : want) q.Attach.ShownType = 1;
  want[0].Text = old[0].Text;
  want[0].Priority = 3;
  want[0].TimeLimit = 45;
  want[0].AttachFile = "attached";
  want[0].AttachType = atPicture;
  want[0].Answers.resize(2);
  want[0].Answers[0].Text = Utf8ToCp1251("Париж");
  want[0].Answers[0].Prior = 10;
  want[0].Answers[1].Text = Utf8ToCp1251("Лион");
  want[1].QuestType = qtMultiple;
  want[1].Text = old[1].Text;
  want[1].AttachFile = "attached";
  want[1].AttachType = atSound;
  want[1].Answers.resize(3);
  const std::pair<int, const char*> multiple[] = {{5, "2"}, {-5, "4"}, {5, "7"}};
  for (std::size_t i = 0; i < 3; ++i) {
    want[1].Answers[i].Prior = static_cast<std::int8_t>(multiple[i].first);
    want[1].Answers[i].Text = multiple[i].second;
  }
  want[2].QuestType = qtInput;
  want[2].Text = old[2].Text;
  want[2].Answers.resize(1);
  want[2].Answers[0].Text = Utf8ToCp1251("Волга") + "\xA6" + Utf8ToCp1251("волга");
  want[2].Answers[0].Prior = 10;
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "question " << i;
  EXPECT_EQ(attachBytes, (std::vector<std::string>{picture, sound}));
  // The run's own folder is gone, and nothing but the test's lock companion
  // is left beside the target.
  EXPECT_FALSE(fs::exists(converter.LastRunFolder()));
  EXPECT_TRUE(fs::is_empty(dir / "CONV"));
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(dir / "Tests")) files.insert(e.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"old.ts2", ".old.ts2.lock"}));
}

TEST_F(ConverterTest, TitleCommentSplitAndEmptyTest) {
  struct Case {
    const char* comment;
    const char* title;
    const char* info;
  } cases[] = {
      {"Only a title", "Only a title", ""},
      {"\xA4Only a comment", "", "Only a comment"},
      {"Title\xA4", "Title", ""},
      {"", "", ""},
      {"A\xA4"
       "B\xA4"
       "C",
       "A",
       "B\xA4"
       "C"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path source = MakeOld("t" + std::to_string(n) + ".tst", {}, c.comment);
    const fs::path target = dir / "Tests" / ("t" + std::to_string(n++) + ".ts2");
    ASSERT_TRUE(converter.Convert(source.string(), target.string())) << converter.ErrorText();
    std::string title, comment;
    EXPECT_TRUE(ReadBack(target, &title, &comment).empty());
    EXPECT_EQ(title, c.title) << c.comment;
    EXPECT_EQ(comment, c.info) << c.comment;
  }
}

TEST_F(ConverterTest, EntriesTheFirstPasswordRefusesOpenWithTheSecond) {
  OldQuestion q;
  q.Text = "With picture";
  q.Attach = "pic.bmp";
  q.Answers = {{"yes", "1"}};
  const std::string comment = "Second";
  const fs::path source = dir / "second.tst";
  Zip(dir, source, kOldTestPassword2, {{"Main.ust", MainUst({q})}}, &comment);
  Zip(dir, source, kOldTestPassword, {{"pic.bmp", "BM bitmap"}}, nullptr);
  const fs::path target = dir / "Tests" / "second.ts2";
  ASSERT_TRUE(converter.Convert(source.string(), target.string())) << converter.ErrorText();
  const auto got = ReadBack(target);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Text, "With picture");
  EXPECT_EQ(got[0].AttachType, atPicture);
  EXPECT_EQ(attachBytes, std::vector<std::string>{"BM bitmap"});

  // Under another password altogether: a clear failure, no target.
  const fs::path other = dir / "other.tst";
  Zip(dir, other, "not the password", {{"Main.ust", MainUst({q})}}, &comment);
  EXPECT_FALSE(converter.Convert(other.string(), (dir / "Tests" / "other.ts2").string()));
  EXPECT_NE(converter.ErrorText().find("Main.ust"), std::string::npos) << converter.ErrorText();
  EXPECT_FALSE(fs::exists(dir / "Tests" / "other.ts2"));
}

// A later file never gets an earlier file's extracted attachment: the first
// test has "pic.png", the second names one it does not hold.
TEST_F(ConverterTest, LeftoversOfAnEarlierRunAreNeverUsed) {
  OldQuestion q;
  q.Text = "Q";
  q.Attach = "pic.png";
  q.Answers = {{"a", "1"}};
  const fs::path first = MakeOld("first.tst", {q}, "First", {{"pic.png", "first picture"}});
  const fs::path second = MakeOld("second.tst", {q}, "Second");
  ASSERT_TRUE(converter.Convert(first.string(), (dir / "Tests" / "first.ts2").string()));
  const std::string firstFolder = converter.LastRunFolder();
  // Even when the earlier run's folder was not removed (a crash), the later
  // run does not look there.
  fs::create_directories(firstFolder);
  WriteFileBytes(fs::path(firstFolder) / "pic.png", "stale picture");
  // Nor in the work folder itself, where a shared extraction would leave it.
  WriteFileBytes(dir / "CONV" / "pic.png", "stale picture");
  ASSERT_TRUE(converter.Convert(second.string(), (dir / "Tests" / "second.ts2").string()))
      << converter.ErrorText();
  EXPECT_NE(converter.LastRunFolder(), firstFolder);
  EXPECT_NE(converter.WarningText().find("pic.png"), std::string::npos);
  const auto got = ReadBack(dir / "Tests" / "second.ts2");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].AttachFile, std::string(kNoAttachFile));
  EXPECT_TRUE(attachBytes.empty());
}

// Every damaged "Main.ust" fails with its reason and leaves an existing
// target byte for byte, and nothing beside it.
TEST_F(ConverterTest, DamagedQuestionsFileFailsAndKeepsTheOldTarget) {
  OldQuestion good;
  good.Text = "Q";
  good.Answers = {{"a", "1"}, {"b", "0"}};
  const std::string whole = MainUst({good, good});
  OldQuestion many = good;
  many.Answers.assign(256, {"x", "0"});
  OldQuestion withFolder = good;
  OldQuestion absolute = good;
  OldQuestion backslash = good;
  withFolder.Attach = "../x.png";
  absolute.Attach = "/etc/passwd";
  backslash.Attach = "sub\\x.png";
  struct Case {
    std::string name;
    std::string ust;
    std::string reason;  // part of the error text (UTF-8)
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() - 6), "кончается раньше"},
      {"no count", "", "кончается раньше"},
      {"count is text", "two\r\n", "должно быть число"},
      {"answer count is text", "1\r\n" + EncodeOldText("Q") + "\r\n\r\n1\r\n0\r\n0\r\nmany\r\n",
       "должно быть число"},
      {"priority with tail", "1\r\n" + EncodeOldText("Q") + "\r\n\r\n1x\r\n", "должно быть число"},
      {"256 answers", MainUst({good, many}), "больше 255 ответов"},
      {"folder in name", MainUst({withFolder}), "не простое имя"},
      {"absolute name", MainUst({absolute}), "не простое имя"},
      {"backslash name", MainUst({backslash}), "не простое имя"},
      {"huge question count", "99999999999\r\n", "больше 65000 вопросов"},
      {"count beyond 64 bits", "99999999999999999999999\r\n", "вне пределов"},
      {"huge answer count", "1\r\n" + EncodeOldText("Q") + "\r\n\r\n1\r\n0\r\n0\r\n4000000000\r\n",
       "больше 255 ответов"},
      {"negative time", "1\r\n" + EncodeOldText("Q") + "\r\n\r\n1\r\n-1\r\n", "вне пределов"},
      {"answer value too large",
       "1\r\n" + EncodeOldText("Q") + "\r\n\r\n1\r\n0\r\n0\r\n1\r\n" + EncodeOldText("a") +
           "\r\n200\r\n",
       "вне пределов"},
      {"text too long", "1\r\n" + std::string(70000, 'a') + "\r\n", "длиннее 65535"},
      // Values the fields can hold but the model gives no meaning to, as
      // "orvnet test add" refuses them too.
      {"priority 255", "1\r\n" + EncodeOldText("Q") + "\r\n\r\n255\r\n0\r\n0\r\n0\r\n",
       "вопрос 1 файла Main.ust: Приоритет вопроса 255 вне пределов 0..10"},
      {"answer value 127",
       "2\r\n" + EncodeOldText("Q") + "\r\n\r\n1\r\n0\r\n0\r\n0\r\n" + EncodeOldText("Q") +
           "\r\n\r\n1\r\n0\r\n0\r\n1\r\n" + EncodeOldText("a") + "\r\n127\r\n",
       "вопрос 2 файла Main.ust: ответ 1: Приоритет ответа 127 вне пределов 0..10"},
      {"answer value -128, several choices",
       "1\r\n" + EncodeOldText("Q") + "\r\n\r\n1\r\n0\r\n1\r\n2\r\n" + EncodeOldText("a") +
           "\r\n10\r\n" + EncodeOldText("b") + "\r\n-128\r\n",
       "ответ 2: Приоритет ответа -128 вне пределов -10..10"},
  };
  const fs::path target = dir / "Tests" / "kept.ts2";
  const std::string before = "the old target's bytes";
  for (const Case& c : cases) {
    WriteFileBytes(target, before);
    const std::string comment = "T";
    const fs::path source = dir / "bad.tst";
    fs::remove(source);
    Zip(dir, source, kOldTestPassword, {{"Main.ust", c.ust}}, &comment);
    EXPECT_FALSE(converter.Convert(source.string(), target.string())) << c.name;
    EXPECT_NE(Cp1251ToUtf8(converter.ErrorText()).find(c.reason), std::string::npos)
        << c.name << ": " << Cp1251ToUtf8(converter.ErrorText());
    EXPECT_EQ(ReadFileBytes(target), before) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Tests"), fs::directory_iterator()), 1)
        << c.name;
    EXPECT_TRUE(fs::is_empty(dir / "CONV")) << c.name;
  }
  // The whole file converts, replacing the target.
  const fs::path source = MakeOld("good.tst", {good, good}, "T");
  ASSERT_TRUE(converter.Convert(source.string(), target.string())) << converter.ErrorText();
  EXPECT_EQ(ReadBack(target).size(), 2u);
}

TEST_F(ConverterTest, SourcesThatAreNoOlderTestFail) {
  const fs::path target = dir / "Tests" / "x.ts2";
  // Not an archive.
  WriteFileBytes(dir / "text.tst", "just text");
  EXPECT_FALSE(converter.Convert((dir / "text.tst").string(), target.string()));
  EXPECT_FALSE(converter.ErrorText().empty());
  // Missing.
  EXPECT_FALSE(converter.Convert((dir / "missing.tst").string(), target.string()));
  // An archive without "Main.ust".
  const std::string comment = "T";
  Zip(dir, dir / "nomain.tst", kOldTestPassword, {{"other.txt", "x"}}, &comment);
  EXPECT_FALSE(converter.Convert((dir / "nomain.tst").string(), target.string()));
  EXPECT_NE(converter.ErrorText().find("Main.ust"), std::string::npos);
  // A "Main.ust" larger than any test could need is refused before it is
  // extracted.
  Zip(dir, dir / "large.tst", kOldTestPassword,
      {{"Main.ust", "0\r\n" + std::string(kMaxOldQuestionsFile, ' ')}}, &comment);
  EXPECT_FALSE(converter.Convert((dir / "large.tst").string(), target.string()));
  EXPECT_NE(Cp1251ToUtf8(converter.ErrorText()).find("слишком велик"), std::string::npos)
      << Cp1251ToUtf8(converter.ErrorText());
  fs::remove(dir / "large.tst");
  // A test archive of the current kind is no older test.
  {
    TZipTest t;
    t.SetTempBase((dir / "maker").string());
    ASSERT_TRUE(t.CreateNew((dir / "new.ts2").string(), ""));
  }
  EXPECT_FALSE(converter.Convert((dir / "new.ts2").string(), target.string()));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_empty(dir / "CONV"));
}

TEST_F(ConverterTest, EntryNamesWithFoldersAreRefused) {
  // Info-ZIP keeps the folder of a name given without -j.
  fs::create_directories(dir / "stage2" / "sub");
  WriteFileBytes(dir / "stage2" / "Main.ust", MainUst({}));
  WriteFileBytes(dir / "stage2" / "sub" / "x.png", "x");
  const std::string command = "cd " + Quoted(dir / "stage2") + " && zip -q -P " +
                              std::string(kOldTestPassword) + " " + Quoted(dir / "sub.tst") +
                              " Main.ust sub/x.png < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_FALSE(converter.Convert((dir / "sub.tst").string(), (dir / "Tests" / "s.ts2").string()));
  EXPECT_NE(Cp1251ToUtf8(converter.ErrorText()).find("имя которого содержит папку"),
            std::string::npos)
      << Cp1251ToUtf8(converter.ErrorText());
  EXPECT_FALSE(fs::exists(dir / "Tests" / "s.ts2"));
}

TEST(ParseOldQuestionsTest, LineEndsAndKinds) {
  // LF alone ends lines too; the kind is its first character; a last line
  // without an end is read.
  const std::string text = "3\n" + EncodeOldText("a") + "\n\n2\n10\n1 multiple\n0\n" +
                           EncodeOldText("b") + "\n\n0\n0\n7\n0\n" + EncodeOldText("c") +
                           "\r\n\r\n 4 \r\n0\r\n\r\n1\r\n" + EncodeOldText("x\xA4y") + "\r\n3";
  std::vector<TTestQuestion> q;
  std::string error;
  ASSERT_TRUE(ParseOldQuestions(text, q, error)) << Cp1251ToUtf8(error);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].QuestType, qtMultiple);
  EXPECT_EQ(q[0].Priority, 2);
  EXPECT_EQ(q[0].TimeLimit, 10);
  EXPECT_EQ(q[1].QuestType, qtSingle);  // "7": not a known kind
  EXPECT_EQ(q[1].Priority, 0);
  EXPECT_EQ(q[2].QuestType, qtSingle);  // empty kind line
  EXPECT_EQ(q[2].Priority, 4);
  ASSERT_EQ(q[2].Answers.size(), 1u);
  // Not a typed answer: 0xA4 stays.
  EXPECT_EQ(q[2].Answers[0].Text, "x\xA4y");
  EXPECT_EQ(q[2].Answers[0].Prior, 3);
  for (const TTestQuestion& one : q) {
    EXPECT_EQ(one.Attach.ShownType, 1);
    EXPECT_EQ(one.AttachFile, std::string(kNoAttachFile));
  }
}

}  // namespace
}  // namespace orv
