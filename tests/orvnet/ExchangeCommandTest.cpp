// orvnet test export and orvnet test import, run as an examiner runs them.

#include <gtest/gtest.h>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunOrvnet;
using test::WriteFileBytes;

// Round trips a password-protected test through text and workbook forms via the command-line
// program.
class ExchangeCommand : public ::testing::Test {
 protected:
  // Two questions: a typed answer with a picture and a two-line text, and multiple choice whose
  // answers begin with '=' or '0' or contain '/', texts that must come back unchanged.
  void SetUp() override {
    WriteFileBytes(dir_ / "pic.jpg", "picture bytes");
    test_ = dir_ / "bank.ts2";
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(test_.string(), "secret"));
    ASSERT_TRUE(t.SetCaption(Utf8ToCp1251("Банк вопросов")));
    TTestQuestion q;
    q.Text = Utf8ToCp1251("Что на рисунке?\r\nОтветьте одним словом");
    q.QuestType = qtInput;
    q.Priority = 5;
    q.TimeLimit = 90;
    q.AttachFile = (dir_ / "pic.jpg").string();
    q.Attach.ShownType = 2;
    TTestAnswer a;
    a.Text = Utf8ToCp1251("кот¦кошка");
    a.Prior = 10;
    q.Answers = {a};
    t.AddQuestion(q);
    TTestQuestion m;
    m.Text = "1/2 = 0.5?";
    m.QuestType = qtMultiple;
    for (const char* text : {"=1+1", "007", "1/2"}) {
      TTestAnswer x;
      x.Text = text;
      // "007" gets -3 and the other two answers get 4.
      x.Prior = static_cast<std::int8_t>(text[0] == '0' ? -3 : 4);
      m.Answers.push_back(x);
    }
    t.AddQuestion(m);
    // Zero after the adds confirms the test was written.
    ASSERT_EQ(t.LastError(), 0);
  }
  test::CliResult Run(std::vector<std::string> args,
                      const std::optional<std::string>& input = std::nullopt) {
    // A home folder inside the temporary directory keeps keeper state out of the user's own.
    args.push_back("--home");
    args.push_back((dir_ / "home").string());
    fs::create_directories(dir_ / "home");
    return RunOrvnet(args, input);
  }
  // Every question of two tests equal, attachments by their bytes.
  void ExpectSameTest(const fs::path& a, const std::string& pa, const fs::path& b,
                      const std::string& pb) {
    // With extraction on, attachment files exist on disk and can be compared by their bytes.
    TZipTest x, y;
    x.ExtractAttaches = y.ExtractAttaches = true;
    ASSERT_TRUE(x.Open(a.string(), pa));
    ASSERT_TRUE(y.Open(b.string(), pb));
    EXPECT_EQ(x.GetCaption(), y.GetCaption());
    ASSERT_EQ(x.QuestCount(), y.QuestCount());
    for (int i = 0; i < x.QuestCount(); ++i) {
      TTestQuestion qa, qb;
      x.ReadQuestion(i, qa);
      y.ReadQuestion(i, qb);
      EXPECT_EQ(qa.Text, qb.Text);
      EXPECT_EQ(qa.QuestType, qb.QuestType);
      EXPECT_EQ(qa.Priority, qb.Priority);
      EXPECT_EQ(qa.TimeLimit, qb.TimeLimit);
      EXPECT_EQ(qa.Attach, qb.Attach);
      // Only questions that have an attachment have a file to compare.
      if (qa.AttachType != atNone) {
        EXPECT_EQ(ReadFileBytes(qa.AttachFile), ReadFileBytes(qb.AttachFile));
      }
      ASSERT_EQ(qa.Answers.size(), qb.Answers.size());
      for (std::size_t k = 0; k < qa.Answers.size(); ++k) {
        EXPECT_EQ(qa.Answers[k].Text, qb.Answers[k].Text);
        EXPECT_EQ(qa.Answers[k].Prior, qb.Answers[k].Prior);
      }
    }
  }

  test::TempDir dir_;
  fs::path test_;
};

TEST_F(ExchangeCommand, ExportThenImportGivesTheSameTestInBothForms) {
  // Both forms go through the same export and import.
  for (const char* name : {"bank.txt", "bank.xlsx"}) {
    SCOPED_TRACE(name);
    const fs::path out = dir_ / "out" / name;
    fs::create_directories(out.parent_path());
    auto r = Run({"test", "export", test_.string(), out.string(), "--password", "secret"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The picture travels in the folder named after the file.
    const fs::path files = dir_ / "out" / (std::string(name) + ".files");
    ASSERT_TRUE(fs::is_directory(files));
    std::vector<std::string> attached;
    for (const auto& e : fs::directory_iterator(files)) attached.push_back(ReadFileBytes(e.path()));
    EXPECT_EQ(attached, std::vector<std::string>{"picture bytes"});
    const fs::path back = dir_ / (std::string("back-") + name + ".ts2");
    // Imported under a different password; ExpectSameTest opens each test with its own password.
    r = Run({"test", "import", out.string(), back.string(), "--password", "p2", "--report"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ExpectSameTest(test_, "secret", back, "p2");
  }
}

// Covers an attachment outside the source folder, an existing target, a missing source and bytes
// that are neither text nor a workbook.
TEST_F(ExchangeCommand, ImportRefusesWhatWouldLoseOrLeakSomething) {
  const fs::path source = dir_ / "src" / "bank.txt";
  fs::create_directories(source.parent_path());
  const std::string outside = (dir_ / "pic.jpg").string();
  WriteFileBytes(source, Utf8ToCp1251("[НОВЫЙ ВОПРОС]\r\nВопрос: q\r\nПрикрепленный файл: ") +
                             outside + "\r\n[- новый ответ -]\r\nОтвет: a\r\nПриоритет: 10\r\n");
  const fs::path target = dir_ / "new.ts2";

  // A path outside the source's folder is refused, and nothing is written.
  auto r = Run({"test", "import", source.string(), target.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--allow-outside"), std::string::npos) << r.err;
  // A refused import leaves no partial target.
  EXPECT_FALSE(fs::exists(target));
  // Taken when allowed.
  r = Run({"test", "import", source.string(), target.string(), "--allow-outside"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  {
    TZipTest t;
    // Extraction lets the attachment be read back by its bytes.
    t.ExtractAttaches = true;
    ASSERT_TRUE(t.Open(target.string(), ""));
    TTestQuestion q;
    t.ReadQuestion(0, q);
    EXPECT_EQ(ReadFileBytes(q.AttachFile), "picture bytes");
  }
  // An existing test is replaced only with --force.
  const std::string before = ReadFileBytes(target);
  // The same import again, now onto an existing target without --force.
  r = Run({"test", "import", source.string(), target.string(), "--allow-outside"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFileBytes(target), before);
  // A missing source is an error, not an empty test.
  r = Run({"test", "import", (dir_ / "nothing.txt").string(), (dir_ / "x.ts2").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir_ / "x.ts2"));
  // Bytes that are no text and no workbook.
  WriteFileBytes(dir_ / "bin.txt", std::string("\x7f"
                                               "ELF\0\0\0",
                                               7));
  // Neither text nor a workbook: the import fails and writes nothing.
  r = Run({"test", "import", (dir_ / "bin.txt").string(), (dir_ / "x.ts2").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir_ / "x.ts2"));
}

TEST_F(ExchangeCommand, ExportNeedsTheTestsPasswordAndAWritableForm) {
  // Without a password the export fails and leaves no file.
  auto r = Run({"test", "export", test_.string(), (dir_ / "x.txt").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
  // The old .xls form is refused, and the message names .xlsx.
  r = Run({"test", "export", test_.string(), (dir_ / "x.xls").string(), "--password", "secret"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(".xlsx"), std::string::npos) << r.err;
  // The keeper's password serves when none is given.
  ASSERT_EQ(Run({"keeper", "set", test_.string()}, "secret\n").exitCode, 0);
  // After the keeper has stored the password from standard input, export works without --password.
  r = Run({"test", "export", test_.string(), (dir_ / "x.txt").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace orv
