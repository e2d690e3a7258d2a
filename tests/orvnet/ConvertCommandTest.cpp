// orvnet test convert, run as an examiner runs it on an older test made with
// Info-ZIP zip.

#include <gtest/gtest.h>

#include <cstdlib>

#include "editing/Converter.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunOrvnet;
using test::ShellQuote;
using test::WriteFileBytes;

// Builds an older-format test with the zip tool and converts it through the command-line program.
class ConvertCommand : public ::testing::Test {
 protected:
  // Removes any previous archive first because zip would otherwise add to an existing one; -j
  // stores the file without its folder, and -z takes the archive comment from standard input.
  fs::path MakeOld(const std::string& ust) {
    WriteFileBytes(dir_ / "Main.ust", ust);
    // The archive comment that the converted caption and description come from, checked below as
    // "Old" and "Note".
    WriteFileBytes(dir_ / "comment.txt", "Old\xA4Note");
    const fs::path file = dir_ / "old.tst";
    fs::remove(file);
    const std::string command = "zip -q -j -P " + std::string(kOldTestPassword) + " -z " +
                                ShellQuote(file.string()) + " " +
                                ShellQuote((dir_ / "Main.ust").string()) + " < " +
                                ShellQuote((dir_ / "comment.txt").string());
    // Needs the zip tool on the path.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return file;
  }
  // One question, read back below as multiple choice with priority 2, a 30-second limit and two
  // answers, the second scored -5.
  static std::string OneQuestion() {
    return "1\r\n" + EncodeOldText("Q") + "\r\n\r\n2\r\n30\r\n1\r\n2\r\n" + EncodeOldText("a") +
           "\r\n5\r\n" + EncodeOldText("b") + "\r\n-5\r\n";
  }
  test::TempDir dir_;
};

TEST_F(ConvertCommand, ConvertsAndNeverReplacesWithoutForce) {
  const fs::path old = MakeOld(OneQuestion());
  const fs::path target = dir_ / "new.ts2";
  auto r = RunOrvnet({"test", "convert", old.string(), target.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("converted"), std::string::npos);
  {
    TZipTest t;
    // The converted test opens with an empty password.
    ASSERT_TRUE(t.Open(target.string(), ""));
    EXPECT_EQ(t.GetCaption(), "Old");
    EXPECT_EQ(t.GetTestInfo(), "Note");
    ASSERT_EQ(t.QuestCount(), 1);
    TTestQuestion q;
    t.ReadQuestion(0, q);
    EXPECT_EQ(q.QuestType, qtMultiple);
    EXPECT_EQ(q.Priority, 2);
    EXPECT_EQ(q.TimeLimit, 30);
    ASSERT_EQ(q.Answers.size(), 2u);
    EXPECT_EQ(q.Answers[1].Prior, -5);
  }
  // Kept so that each later failed run can be shown to leave the target byte for byte as it was.
  const std::string converted = ReadFileBytes(target);

  // An existing target needs --force.
  r = RunOrvnet({"test", "convert", old.string(), target.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(target), converted);

  // A damaged older test: the reason, and the target as it was.
  std::string ust = OneQuestion();
  // Cutting five bytes truncates the last answer, so reading stops early and the error says so.
  ust.resize(ust.size() - 5);
  MakeOld(ust);
  r = RunOrvnet({"test", "convert", old.string(), target.string(), "--force"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("кончается раньше"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("is as it was"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(target), converted);

  // With --force a good one replaces it.
  MakeOld("0\r\n");
  // The older test written just before has no questions, so the replaced target has none either.
  r = RunOrvnet({"test", "convert", old.string(), target.string(), "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  TZipTest t;
  ASSERT_TRUE(t.Open(target.string(), ""));
  EXPECT_EQ(t.QuestCount(), 0);

  // A missing source fails without creating a target.
  r = RunOrvnet({"test", "convert", (dir_ / "missing.tst").string(), (dir_ / "m.ts2").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir_ / "m.ts2"));
}

}  // namespace
}  // namespace orv
