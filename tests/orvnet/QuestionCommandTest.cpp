/*
 * Checks "orvnet question show" on a single question file. Sample's question is written by
 * WriteQuestionFile and read back both as text and as JSON. Broken, missing or misplaced input
 * must end with exit code 1, exactly one line on standard error and nothing on standard output.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/QuestionFile.h"
#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;

// An input question with a CRLF line break in its text, an attachment name in eight-plus-three
// form and one answer whose text holds '¦'. Every text is Windows-1251 through the _w literal.
TTestQuestion Sample() {
  TTestQuestion q;
  q.QuestType = qtInput;
  q.Priority = 3;
  q.TimeLimit = 45;
  q.Text = "Столица\r\nРоссии?"_w;
  q.AttachFile = "ABCDIFGH.JPG";
  q.Attach.ShownType = 1;
  TTestAnswer a;
  a.Prior = 10;
  a.Text = "Москва¦Moscow"_w;
  q.Answers = {a};
  return q;
}

TEST(QuestionCommand, ShowsWhatTheWriterWrote) {
  test::TempDir dir;
  const auto file = (dir / "q.QST").string();
  ASSERT_TRUE(WriteQuestionFile(file, Sample()));

  const auto text = test::RunOrvnet({"question", "show", file});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("QuestType: 1 (С вводом ответа с клавиатуры)"), std::string::npos)
      << text.out;
  // The CRLF inside the text comes out as a newline, with the second line indented under the
  // first.
  EXPECT_NE(text.out.find("Text: Столица\n      России?"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("1. Prior 10: Москва¦Moscow"), std::string::npos) << text.out;

  const auto js = test::RunOrvnet({"question", "show", "--json", file});
  ASSERT_EQ(js.exitCode, 0) << js.err;
  const auto j = nlohmann::json::parse(js.out);
  EXPECT_EQ(j["QuestType"], 1);
  EXPECT_EQ(j["Priority"], 3);
  EXPECT_EQ(j["TimeLimit"], 45);
  EXPECT_EQ(j["Text"], "Столица\r\nРоссии?");
  EXPECT_EQ(j["AttachFile"], "ABCDIFGH.JPG");
  EXPECT_EQ(j["Attach"]["ShownType"], 1);
  // Attach is checked to have exactly nine fields, so adding or dropping a field shows up here.
  EXPECT_EQ(j["Attach"].size(), 9u);
  ASSERT_EQ(j["Answers"].size(), 1u);
  EXPECT_EQ(j["Answers"][0]["Prior"], 10);
  EXPECT_EQ(j["Answers"][0]["Text"], "Москва¦Moscow");
  // The answer's AttachFile was never set, yet it reads back as "NONONONO.NON".
  EXPECT_EQ(j["Answers"][0]["AttachFile"], "NONONONO.NON");
}

TEST(QuestionCommand, RefusesBadInputWithOneLine) {
  test::TempDir dir;
  std::string bytes;
  ASSERT_TRUE(WriteQuestionBytes(Sample(), bytes));
  // Dropping the last three bytes gives a file that begins like a question but ends too early.
  test::WriteFileBytes(dir / "cut.QST", bytes.substr(0, bytes.size() - 3));
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"question", "show", (dir / "cut.QST").string()}, "truncated or damaged"},
      {{"question", "show", (dir / "missing.QST").string()}, "no such file"},
      {{"question", "show", dir.path().string()}, "is a folder, not a question file"},
      {{"question", "show"}, "missing question file"},
      {{"question", "frobnicate", "x"}, "unknown question action"},
  };
  for (const auto& c : cases) {
    const auto r = test::RunOrvnet(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A single newline in the error output means the refusal is one line long.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // An unknown top-level command exits with 2, unlike the refused input above, which exits with 1.
  EXPECT_EQ(test::RunOrvnet({"no-such-command"}).exitCode, 2);
}

}  // namespace
}  // namespace orv
