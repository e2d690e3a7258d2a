// "orvnet test question" (one question shown, replaced, moved, switched on
// and off, deleted) and "orvnet test copy-questions", run as a user runs them
// and read back through the library.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/ZipArchive.h"
#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunOrvnet;
using test::WriteFileBytes;

// Gives each test its own home folder. MakeTest builds test files in it, and ListOf reads their
// question order back through the library. CopyQuestionsCommand derives from this fixture and uses
// the same helpers.
class QuestionEdit : public ::testing::Test {
 protected:
  // A test of `count` questions "Q1", "Q2", ... under `password`; Q2 has a
  // picture and its answer a sound.
  std::string MakeTest(const std::string& name, int count, const std::string& password) {
    const std::string file = (home_ / name).string();
    // The attachment files are rewritten with the same bytes on every call. Later checks compare
    // extracted attachments with these exact bytes.
    WriteFileBytes(home_ / "pic.jpg", std::string(2000, 'p'));
    WriteFileBytes(home_ / "snd.wav", "RIFF....WAVE");
    TZipTest zt;
    zt.SetTempBase((home_ / "maker").string());
    EXPECT_TRUE(zt.CreateNew(file, password));
    for (int i = 1; i <= count; ++i) {
      TTestQuestion q;
      q.QuestType = qtMultiple;
      // This keeps each priority within 1 to 10: i=1 gives 2, i=9 gives 10 and i=10 gives 1.
      q.Priority = static_cast<std::uint8_t>(i % 10 + 1);
      q.Text = "Q" + std::to_string(i);
      TTestAnswer a;
      a.Prior = 3;
      a.Text = "A" + std::to_string(i);
      q.Answers.push_back(a);
      if (i == 2) {
        // Here the attachments are named by their paths on disk. Further down, their bytes are
        // read back out of the test, which shows AddQuestion stored them.
        q.AttachFile = (home_ / "pic.jpg").string();
        q.Attach.ShownType = 1;
        q.Answers[0].AttachFile = (home_ / "snd.wav").string();
        q.Answers[0].Attach.AutoStart = true;
      }
      zt.AddQuestion(q);
      EXPECT_EQ(zt.LastError(), zeNone);
    }
    return file;
  }
  // ShowDisabled makes switched-off questions count and read too. Each text gets "-off" when its
  // question is disabled. The texts come back as raw Windows-1251 bytes.
  std::vector<std::string> ListOf(const std::string& file, const std::string& password) {
    TZipTest zt;
    zt.ShowDisabled = true;
    EXPECT_TRUE(zt.Open(file, password));
    std::vector<std::string> texts;
    for (int i = 0; i < zt.QuestCount(); ++i) {
      TTestQuestion q;
      zt.ReadQuestion(i, q);
      texts.push_back(q.Text + (zt.IsQuestionEnabled(i) ? "" : "-off"));
    }
    return texts;
  }
  test::CliResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("--home");
    args.push_back(home_.path().string());
    return RunOrvnet(args, input);
  }
  test::TempDir home_;
};

using Texts = std::vector<std::string>;

TEST_F(QuestionEdit, EachActionChangesTheOneQuestion) {
  const std::string file = MakeTest("t.ts2", 4, "pw");
  // Each command gets "--password pw" at its end. It goes through RunOrvnet directly, with no
  // --home.
  const auto q = [&](std::vector<std::string> args) {
    std::vector<std::string> all{"test", "question", file};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--password", "pw"});
    return RunOrvnet(all);
  };
  auto r = q({"show", "2", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["Text"], "Q2");
  EXPECT_EQ(j["Enabled"], true);
  EXPECT_EQ(j["Attach"]["ShownType"], 1);
  r = q({"show", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // rfind with position 0 matches only at the very start, so the text output must begin with "#2
  // Q".
  EXPECT_EQ(r.out.rfind("#2 Q", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Text: Q2"), std::string::npos) << r.out;

  // The JSON show printed, edited and given back: the attachments it names
  // by their entries stay.
  j["Text"] = "Вопрос два";
  j["Answers"][0]["Text"] = "ответ";
  WriteFileBytes(home_ / "q2.json", j.dump());
  r = q({"replace", "2", (home_ / "q2.json").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "replaced question 2 of 4\n");
  {
    TZipTest zt;
    zt.SetTempBase((home_ / "check").string());
    // ExtractAttaches makes ReadQuestion return paths to extracted copies, so their bytes can be
    // compared. Index 1 is question 2, since the library counts from 0.
    zt.ExtractAttaches = true;
    ASSERT_TRUE(zt.Open(file, "pw"));
    TTestQuestion back;
    zt.ReadQuestion(1, back);
    ASSERT_EQ(zt.LastError(), zeNone);
    EXPECT_EQ(back.Text, Utf8ToCp1251("Вопрос два"));
    EXPECT_EQ(back.Answers[0].Text, Utf8ToCp1251("ответ"));
    EXPECT_EQ(ReadFileBytes(back.AttachFile), std::string(2000, 'p'));
    EXPECT_EQ(ReadFileBytes(back.Answers[0].AttachFile), "RIFF....WAVE");
    EXPECT_TRUE(back.Answers[0].Attach.AutoStart);
  }

  // A replacement with "Enabled": false switches the question off too.
  WriteFileBytes(home_ / "q3.json", R"({"Text": "new three", "Enabled": false})");
  // The steps run in order, each on the previous step's result. "after" is the whole question list
  // in UTF-8. For "move 1 4", Q1-off leaves the front and goes last: Вопрос два, new three, Q4,
  // Q1-off.
  const struct {
    std::vector<std::string> args;
    std::string out;
    Texts after;
  } steps[] = {
      {{"replace", "3", (home_ / "q3.json").string()},
       "replaced question 3 of 4\n",
       {"Q1", "Вопрос два", "new three-off", "Q4"}},
      {{"enable", "3"}, "enabled question 3\n", {"Q1", "Вопрос два", "new three", "Q4"}},
      {{"disable", "1"}, "disabled question 1\n", {"Q1-off", "Вопрос два", "new three", "Q4"}},
      {{"move", "1", "4"}, "moved question 1 to 4\n", {"Вопрос два", "new three", "Q4", "Q1-off"}},
      {{"move", "3", "1"}, "moved question 3 to 1\n", {"Q4", "Вопрос два", "new three", "Q1-off"}},
      {{"delete", "2"}, "deleted question 2, 3 left\n", {"Q4", "new three", "Q1-off"}},
  };
  for (const auto& s : steps) {
    r = q(s.args);
    ASSERT_EQ(r.exitCode, 0) << s.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, s.out);
    Texts expected;
    // The expected texts are converted because ListOf returns Windows-1251.
    for (const std::string& t : s.after) expected.push_back(Utf8ToCp1251(t));
    EXPECT_EQ(ListOf(file, "pw"), expected) << s.args[0] << " " << s.args[1];
  }
  // The deleted question's attachments went with it.
  TZipTest zt;
  ASSERT_TRUE(zt.Open(file, "pw"));
  // The deleted "Вопрос два" was the only question with attachments. Any picture or sound entry
  // left in the archive would fail the name check below.
  ZipReader reader;
  ASSERT_EQ(reader.Open(file), ZipResult::Ok);
  for (const ZipEntryInfo& e : reader.Entries())
    EXPECT_TRUE(e.Name.ends_with(".QST") || e.Name.ends_with(".!!!") || e.Name == "INDEX.SYS" ||
                e.Name == "INFO.SYS")
        << e.Name;
}

// A refused command says why and leaves the test's bytes as they were.
TEST_F(QuestionEdit, RefusalsLeaveTheTestAsItWas) {
  const std::string file = MakeTest("t.ts2", 3, "pw");
  // The test with no questions has no password, so the delete on it below needs no password
  // option.
  const std::string empty = MakeTest("empty.ts2", 0, "");
  WriteFileBytes(home_ / "bad.json", R"({"Text": "x", "Priority": 42})");
  WriteFileBytes(home_ / "broken.json", R"({"Text": )");
  WriteFileBytes(home_ / "lost.json", R"({"Text": "x", "AttachFile": "nowhere.jpg"})");
  WriteFileBytes(home_ / "good.json", R"({"Text": "x"})");
  const std::string good = (home_ / "good.json").string();
  // The test has three questions, so 0, 4, "x" and -1 all get the same range message. Priority 42
  // is outside 1 to 10.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"show", "0"}, "question 0: expected 1 to 3"},
      {{"show", "4"}, "question 4: expected 1 to 3"},
      {{"enable", "x"}, "question x: expected 1 to 3"},
      {{"delete", "-1"}, "question -1: expected 1 to 3"},
      {{"move", "1", "4"}, "new place 4: expected 1 to 3"},
      {{"move", "1"}, "new place of the question"},
      {{"replace", "4", good}, "question 4: expected 1 to 3"},
      {{"replace", "1", (home_ / "bad.json").string()}, "\"Priority\" 42 is outside 1 to 10"},
      {{"replace", "1", (home_ / "broken.json").string()}, "not JSON"},
      {{"replace", "1", (home_ / "lost.json").string()}, "nowhere.jpg: attachment file not found"},
      {{"replace", "1", (home_ / "none.json").string()}, "no such file"},
      {{"rename", "1"}, "unknown question action 'rename'"},
      {{"show", "1", "--password", "wrong"}, "нет пароля доступа"},
  };
  // Every refused case must leave the file byte for byte as it was.
  const std::string before = ReadFileBytes(file);
  for (const auto& c : cases) {
    std::vector<std::string> args{"test", "question", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The correct password is added unless a case brings its own, which is the wrong one.
    if (std::find(c.args.begin(), c.args.end(), "--password") == c.args.end())
      args.insert(args.end(), {"--password", "pw"});
    const auto r = RunOrvnet(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(file), before) << c.message;
  }
  // On a test with no questions, "delete 1" names the empty test instead of giving a range.
  const auto r = RunOrvnet({"test", "question", empty, "delete", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the test has no questions"), std::string::npos) << r.err;
}

// SetUp first gives the suite a program ID and then makes the source (four questions, "src") and
// the target (one question, "dst"). The keeper is told both passwords, so copy-questions can run
// without password options.
class CopyQuestionsCommand : public QuestionEdit {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run({"progid", "--new"}).exitCode, 0);
    from_ = MakeTest("from.ts2", 4, "src");
    to_ = MakeTest("to.ts2", 1, "dst");
    // The keeper knows both passwords, as after the Editor opened them.
    ASSERT_EQ(Run({"keeper", "set", from_}, "src\n").exitCode, 0);
    ASSERT_EQ(Run({"keeper", "set", to_}, "dst\n").exitCode, 0);
  }
  // Reads the whole test as JSON with a password given on the command line, so it does not depend
  // on the keeper.
  nlohmann::json Show(const std::string& file, const std::string& password) {
    const auto r = RunOrvnet({"test", "show", file, "--password", password, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(r.out);
  }
  std::string from_, to_;
};

// Rows 2-3 come after the target's single question and become its questions 2 and 3. Q3, disabled
// in the source, must arrive enabled.
TEST_F(CopyQuestionsCommand, CopiesTheRowsWithTheirAttachmentsFieldByField) {
  // Q3 off in the source: it arrives on.
  ASSERT_EQ(RunOrvnet({"test", "question", from_, "disable", "3", "--password", "src"}).exitCode,
            0);
  const auto r = Run({"test", "copy-questions", from_, to_, "--rows", "2-3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "copied questions 2 to 3 of " + from_ + " to " + to_ + " as questions 2 to 3\n");
  const nlohmann::json source = Show(from_, "src");
  const nlohmann::json target = Show(to_, "dst");
  ASSERT_EQ(target["Questions"].size(), 3u);
  EXPECT_EQ(target["Questions"][0]["Text"], "Q1");
  // Source index 1+k matches target index 1+k only because the target started with exactly one
  // question.
  for (int k = 0; k < 2; ++k) {
    const nlohmann::json& s = source["Questions"][1 + k];
    const nlohmann::json& t = target["Questions"][1 + k];
    for (const char* key : {"QuestType", "Priority", "TimeLimit", "Text", "Attach"})
      EXPECT_EQ(t[key], s[key]) << key << " of question " << 2 + k;
    EXPECT_EQ(t["Enabled"], true);
    ASSERT_EQ(t["Answers"].size(), s["Answers"].size());
    for (std::size_t a = 0; a < s["Answers"].size(); ++a)
      for (const char* key : {"Prior", "Text", "Attach"})
        EXPECT_EQ(t["Answers"][a][key], s["Answers"][a][key]) << key;
  }
  // The attachments' bytes, through the tool's own extraction.
  ASSERT_EQ(
      RunOrvnet({"test", "extract", to_, (home_ / "out").string(), "--password", "dst"}).exitCode,
      0);
  const std::string picture = target["Questions"][1]["AttachFile"];
  const std::string sound = target["Questions"][1]["Answers"][0]["AttachFile"];
  // A copied attachment gets a new entry name of 12 characters, as in eight-plus-three form. The
  // sound keeps its ".wav" extension.
  EXPECT_EQ(picture.size(), 12u);
  EXPECT_EQ(ReadFileBytes(home_ / "out" / picture), std::string(2000, 'p'));
  EXPECT_EQ(ReadFileBytes(home_ / "out" / sound), "RIFF....WAVE");
  EXPECT_EQ(fs::path(sound).extension(), ".wav");
  // Source question 3 had no attachment, and its copy shows "NONONONO.NON".
  EXPECT_EQ(target["Questions"][2]["AttachFile"], "NONONONO.NON");

  // Given passwords instead of the keeper's; a single row.
  const auto one = Run({"test", "copy-questions", from_, to_, "--rows", "4", "--password", "src",
                        "--to-password", "dst"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(Show(to_, "dst")["Questions"][3]["Text"], "Q4");
}

TEST_F(CopyQuestionsCommand, ADamagedQuestionStopsTheCopyAndNothingIsCopied) {
  TZipTest zt;
  ASSERT_TRUE(zt.Open(from_, "src"));
  // QuestionNames()[2] is question 3, counting from 0.
  const std::string entry = zt.QuestionNames()[2];
  ZipReader reader;
  ASSERT_EQ(reader.Open(from_), ZipResult::Ok);
  const ZipEntryInfo* e = reader.Find(entry);
  ASSERT_NE(e, nullptr);
  std::string bytes = ReadFileBytes(from_);
  // XOR with 0x20 flips one bit in the middle of that entry's stored data. Its place is the
  // entry's data offset plus half its size.
  bytes[e->DataOffset + e->DataSize / 2] ^= 0x20;
  // The reader is closed before the changed bytes are written back over the file.
  reader.Close();
  WriteFileBytes(from_, bytes);

  const std::string before = ReadFileBytes(to_);
  // Rows 2-4 include the damaged question 3. The copy must fail on it and leave the target
  // unchanged, including row 2, which is sound.
  const auto r = Run({"test", "copy-questions", from_, to_, "--rows", "2-4"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(from_ + " question 3: вопрос поврежден"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was copied"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(to_), before);
}

TEST_F(CopyQuestionsCommand, RefusesWhatItCannotDo) {
  // The target's bytes are checked only once, after all the cases, so any case that wrote to it
  // would show up there.
  const std::string before = ReadFileBytes(to_);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{from_, to_}, "--rows A-B is required"},
      {{from_, to_, "--rows", "0-2"}, "expected A-B with 1 <= A <= B <= 4"},
      {{from_, to_, "--rows", "3-2"}, "expected A-B with 1 <= A <= B <= 4"},
      {{from_, to_, "--rows", "2-5"}, "expected A-B with 1 <= A <= B <= 4"},
      {{from_, to_, "--rows", "two"}, "expected A-B, two question numbers"},
      {{from_, to_, "--rows", "1-2", "--to-password", "wrong"}, "нет пароля доступа"},
      {{from_, (home_ / "none.ts2").string(), "--rows", "1"}, "no such file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"test", "copy-questions"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(to_), before);
}

}  // namespace
}  // namespace orv
