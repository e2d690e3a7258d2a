/*
 * Drives the orvnet tool's "test" commands end to end through RunOrvnet, each test in a fresh
 * TempDir, and checks exit codes, stdout, stderr and sometimes the file itself opened with
 * TZipTest. A typical path creates a test with "new", adds question JSON files with "add", changes
 * settings, then reads the result back with "show --json", "check", "extract" or "repack". Error
 * cases are tables of argument lists, each paired with a substring that stderr must contain.
 * Several tests prove that a refused command leaves the file byte for byte as it was.
 * QuestionCount opens the file with ShowDisabled set, so disabled questions are counted too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"
#include "support/WritesFailing.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::RunOrvnet;

TEST(TestCommand, ShowsWhatNewAndAddMade) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  // The comment holds a bare "\n", and TestInfo is expected back with "\r\n", so the stored text
  // uses CR LF line breaks.
  auto r = RunOrvnet({"test", "new", file, "--title", "Мой тест", "--comment", "строка 1\nстрока 2",
                      "--password", "пароль"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // These 5000 identical bytes are compared again after repack and extract, under the stored entry
  // name.
  test::WriteFileBytes(dir / "pic.jpg", std::string(5000, 'p'));
  test::WriteFileBytes(dir / "q.json", R"({"QuestType": 1, "Priority": 4, "TimeLimit": 20,
      "Text": "Столица?", "AttachFile": "pic.jpg", "Attach": {"ShownType": 2},
      "Answers": [{"Prior": 10, "Text": "Москва¦Moscow"}]})");
  test::WriteFileBytes(dir / "off.json", R"({"Text": "disabled one", "Enabled": false})");
  // Order matters: off.json is added after q.json but with --position 0, so the disabled question
  // ends up first and q.json's question second.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"test", "add", file, (dir / "q.json").string(), "--password", "пароль"},
           {"test", "add", file, (dir / "off.json").string(), "--password", "пароль", "--position",
            "0"},
           {"test", "settings", file, "--password", "пароль", "QuestsCount=3",
            "QuestsByOrder=true"}}) {
    r = RunOrvnet(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  r = RunOrvnet({"test", "show", file, "--password", "пароль", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["Caption"], "Мой тест");
  EXPECT_EQ(j["TestInfo"], "строка 1\r\nстрока 2");
  // No --level was given to "new", and the file reports 6; after "repack --level 0" the same field
  // reads 0.
  EXPECT_EQ(j["PackLevel"], 6);
  EXPECT_EQ(j["TestSettings"]["QuestsCount"], 3);
  EXPECT_EQ(j["TestSettings"]["QuestsByOrder"], true);
  // GlobalTimeLimit was never set, so -1 is the value a new test holds.
  EXPECT_EQ(j["TestSettings"]["GlobalTimeLimit"], -1);
  ASSERT_EQ(j["Questions"].size(), 2u);
  EXPECT_EQ(j["Questions"][0]["Text"], "disabled one");
  EXPECT_EQ(j["Questions"][0]["Enabled"], false);
  const auto& q = j["Questions"][1];
  EXPECT_EQ(q["Enabled"], true);
  EXPECT_EQ(q["QuestType"], 1);
  EXPECT_EQ(q["Priority"], 4);
  EXPECT_EQ(q["TimeLimit"], 20);
  EXPECT_EQ(q["Text"], "Столица?");
  EXPECT_EQ(q["Attach"]["ShownType"], 2);
  EXPECT_EQ(q["Answers"][0]["Text"], "Москва¦Moscow");
  // The attachment is stored under a new entry name rather than pic.jpg: 8 characters followed by
  // ".jpg", 12 in all; extract writes the file under this name.
  const std::string entry = q["AttachFile"];
  EXPECT_EQ(entry.size(), 12u);
  EXPECT_EQ(entry.substr(8), ".jpg");

  // The same test through the library: the stored bytes are Windows-1251.
  TZipTest zt;
  // The library takes and returns Windows-1251 bytes, so the password and caption are given as _w
  // literals.
  ASSERT_TRUE(zt.Open(file, std::string("пароль"_w)));
  EXPECT_EQ(zt.GetCaption(), std::string("Мой тест"_w));

  r = RunOrvnet({"test", "show", file, "--password", "пароль"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Without --json, show marks the disabled question with "(disabled)" in its text.
  EXPECT_NE(r.out.find("(disabled)"), std::string::npos) << r.out;

  // Repack under a new password, then extract the attachment.
  r = RunOrvnet(
      {"test", "repack", file, "--level", "0", "--password", "пароль", "--new-password", "x"});
  // After repack only the new password "x" opens the file, so extract and the next show use it.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunOrvnet({"test", "extract", file, (dir / "out").string(), "--password", "x"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFileBytes(dir / "out" / entry), std::string(5000, 'p'));
  r = RunOrvnet({"test", "show", file, "--password", "x", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out)["PackLevel"], 0);
}

TEST(TestCommand, ShowAndCheckWriteOneJsonDocumentQuestionByQuestion) {
  // The questions are written one by one as they are read; what comes out
  // is still exactly the whole document as dump(2) writes it. Extract
  // takes every attachment of the test.
  for (const int count : {0, 1, 3}) {
    // The same checks run with 0, 1 and 3 questions; with 0 the written document must still hold
    // an empty question list.
    SCOPED_TRACE(count);
    test::TempDir dir;
    const std::string file = (dir / "t.ts2").string();
    ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "Тест"}).exitCode, 0);
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      // Each attachment gets its own length and fill byte (i=0 gives 3000 'a', i=2 gives 3002
      // 'c'), so the extracted files can be matched after sorting.
      test::WriteFileBytes(dir / ("a" + n + ".png"),
                           std::string(3000 + i, static_cast<char>('a' + i)));
      // q.json is overwritten each round; question i gets the text "Вопрос i" and the attachment
      // a<i>.png.
      test::WriteFileBytes(dir / "q.json", R"({"QuestType": 0, "Text": "Вопрос )" + n +
                                               R"(", "AttachFile": "a)" + n + R"(.png",
          "Answers": [{"Prior": 10, "Text": "да"}, {"Prior": 0, "Text": "нет"}]})");
      const auto r = RunOrvnet({"test", "add", file, (dir / "q.json").string()});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"test", "show", file, "--json"}, {"test", "check", file, "--json"}}) {
      const auto r = RunOrvnet(args);
      ASSERT_EQ(r.exitCode, 0) << args[1] << ": " << r.err;
      const auto j = nlohmann::ordered_json::parse(r.out);
      // ordered_json keeps the key order, so re-dumping with indent 2 and comparing with the raw
      // output proves the streamed text is exactly dump(2) plus one newline.
      EXPECT_EQ(r.out, j.dump(2) + "\n") << args[1];
      // show names the array "Questions" and check names it "questions"; the lookup takes
      // whichever is present.
      const auto& questions = j.contains("Questions") ? j["Questions"] : j["questions"];
      ASSERT_EQ(questions.size(), static_cast<std::size_t>(count)) << args[1];
      // Only show carries the question text; the last entry is the last question added, so the
      // order is kept.
      if (count > 0 && args[1] == "show") {
        EXPECT_EQ(questions.back()["Text"], "Вопрос " + std::to_string(count - 1));
      }
    }
    const auto r = RunOrvnet({"test", "show", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Plain show prints the count and numbers questions from 1, so the last one starts a line as
    // "#N Q".
    EXPECT_NE(r.out.find("Questions: " + std::to_string(count) + "\n"), std::string::npos);
    if (count > 0) {
      EXPECT_NE(r.out.find("\n#" + std::to_string(count) + " Q"), std::string::npos);
    }
    ASSERT_EQ(RunOrvnet({"test", "extract", file, (dir / "out").string()}).exitCode, 0);
    std::vector<std::string> extracted;
    for (const auto& f : std::filesystem::directory_iterator(dir / "out"))
      extracted.push_back(test::ReadFileBytes(f.path()));
    // directory_iterator gives no fixed order, so the contents are sorted; the fill bytes rise
    // from 'a', so sorting puts them back in order of i.
    std::sort(extracted.begin(), extracted.end());
    ASSERT_EQ(extracted.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(extracted[static_cast<std::size_t>(i)],
                std::string(3000 + i, static_cast<char>('a' + i)));
  }
}

TEST(TestCommand, ErrorsPrintTheRussianTextAndFail) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "T", "--password", "pw"}).exitCode, 0);
  test::WriteFileBytes(dir / "junk.ts2", "not an archive");
  test::WriteFileBytes(dir / "bad.json", R"({"Priority": 99})");
  // The exit code only has to be nonzero here. The last case names a path under junk.ts2, a
  // regular file, so creating it fails; the expected text is the suite's Russian message, then the
  // path, then ": " and the system's reason.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"test", "show", file, "--password", "wrong"}, "нет пароля доступа"},
      {{"test", "show", (dir / "junk.ts2").string()}, "неверный или поврежденный архив"},
      {{"test", "add", file, (dir / "bad.json").string(), "--password", "pw"}, "Priority"},
      {{"test", "add", file, (dir / "missing.json").string(), "--password", "pw"}, "no such file"},
      {{"test", "settings", file, "--password", "pw", "Nope=1"}, "unknown setting"},
      {{"test", "settings", file, "--password", "pw", "QuestsCount=many"}, "whole number"},
      {{"test", "repack", file, "--level", "12", "--password", "pw"}, "0 to 9"},
      {{"test", "new", file}, "--title"},
      // The suite's text, then what the system said.
      {{"test", "new", (dir / "junk.ts2" / "t.ts2").string(), "--title", "T"},
       "ошибка записи/чтения (create a file beside " + (dir / "junk.ts2" / "t.ts2").string() +
           ": "},
  };
  for (const auto& c : cases) {
    const auto r = RunOrvnet(c.args);
    EXPECT_NE(r.exitCode, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A place past the end is refused with the places there are.
  test::WriteFileBytes(dir / "q.json", R"({"Text": "x"})");
  // The test holds no questions, so place 0 is the only one and 5 is refused with that range.
  const auto r = RunOrvnet(
      {"test", "add", file, (dir / "q.json").string(), "--password", "pw", "--position", "5"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("--position: expected 0 to 0"), std::string::npos) << r.err;
}

// Returns -1 if the file does not open. Callers expect the count to include questions added with
// Enabled false, so ShowDisabled is set before Open.
int QuestionCount(const std::string& file, const std::string& password) {
  TZipTest zt;
  zt.ShowDisabled = true;
  if (!zt.Open(file, password)) return -1;
  return zt.QuestCount();
}

TEST(TestCommand, NewRefusesAnExistingFileUnlessForced) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "Old", "--password", "pw"}).exitCode, 0);
  test::WriteFileBytes(dir / "q.json", R"({"Text": "kept"})");
  ASSERT_EQ(
      RunOrvnet({"test", "add", file, (dir / "q.json").string(), "--password", "pw"}).exitCode, 0);
  // The raw bytes are kept to prove that the refused "new" does not touch the file.
  const std::string before = test::ReadFileBytes(file);

  auto r = RunOrvnet({"test", "new", file, "--title", "New"});
  // The refusal exits with exactly 1 and writes nothing to stdout.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(file + ": the file exists"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(test::ReadFileBytes(file), before);

  r = RunOrvnet({"test", "new", file, "--title", "New", "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  TZipTest zt;
  // The forced "new" set no password, so the file opens with an empty one; the old caption,
  // question and password "pw" are all gone.
  ASSERT_TRUE(zt.Open(file, ""));
  EXPECT_EQ(zt.GetCaption(), "New");
  EXPECT_EQ(zt.QuestCount(), 0);
}

// Every question JSON the tool refuses, and the edges it takes. A refused
// question changes nothing in the test.
TEST(TestCommand, AddTakesOnlyQuestionsTheModelCanHold) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "T"}).exitCode, 0);
  // An empty message marks an accepted case. All cases run against one file, so the final count
  // proves that refused ones added nothing. The edges are Priority 1..10, TimeLimit 0..65535,
  // QuestType 0..3 and ShownType 0..2. Prior must be 0..10 for type 0, -10..10 for types 1 and 2,
  // and 0..1 for type 3.
  const struct {
    std::string json;
    std::string message;  // empty: the question is taken
  } cases[] = {
      {R"({"Text": "x", "Enabled": "no"})", "\"Enabled\" must be true or false"},
      {R"({"Text": "x", "Enabled": 0})", "\"Enabled\" must be true or false"},
      {R"({"Text": "x", "Enabled": null})", "\"Enabled\" must be true or false"},
      {R"({"Text": "x", "Enabled": false})", ""},
      {R"({"Text": "x", "Txet": "y"})", "question: unknown key \"Txet\""},
      {R"({"Answers": [{"Text": "a", "Prior": 1, "Weight": 2}]})",
       "answer 1: unknown key \"Weight\""},
      {R"({"Attach": {"Stretch": true}})", "\"Attach\": unknown key \"Stretch\""},
      {R"({"Priority": 0})", "\"Priority\" 0 is outside 1 to 10"},
      {R"({"Priority": 11})", "\"Priority\" 11 is outside 1 to 10"},
      {R"({"Priority": 10, "TimeLimit": 65535})", ""},
      {R"({"TimeLimit": 65536})", "\"TimeLimit\" 65536 is outside 0 to 65535"},
      {R"({"TimeLimit": -1})", "\"TimeLimit\" -1 is outside 0 to 65535"},
      {R"({"QuestType": 4})", "\"QuestType\" 4 is outside 0 to 3"},
      {R"({"Attach": {"ShownType": 3}})", "\"ShownType\" 3 is outside 0 to 2"},
      {R"({"Priority": 2.5})", "\"Priority\" must be an integer"},
      // Answer priorities by the kind of question.
      {R"({"QuestType": 0, "Answers": [{"Prior": 10}, {"Prior": -1}]})",
       "answer 2: \"Prior\" -1 is outside 0 to 10"},
      {R"({"QuestType": 0, "Answers": [{"Prior": 11}]})", "\"Prior\" 11 is outside 0 to 10"},
      {R"({"QuestType": 0, "Answers": [{"Prior": 10}, {"Prior": 0}]})", ""},
      {R"({"QuestType": 1, "Answers": [{"Prior": -11}]})", "\"Prior\" -11 is outside -10 to 10"},
      {R"({"QuestType": 2, "Answers": [{"Prior": 11}]})", "\"Prior\" 11 is outside -10 to 10"},
      {R"({"QuestType": 2, "Answers": [{"Prior": -10}, {"Prior": 10}]})", ""},
      {R"({"QuestType": 3, "Answers": [{"Prior": 0}, {"Prior": 2}]})",
       "answer 2: \"Prior\" 2 is outside 0 to 1"},
      {R"({"QuestType": 3, "Answers": [{"Prior": 1}, {"Prior": 0}]})", ""},
      // The place of a syntax error, without the parser's own prefix.
      {"{\"Text\": \"x\",\n  \"Answers\": [}", "not JSON: line 2, column 15: syntax error"},
  };
  // Counts the accepted cases; with this table there are 5.
  int taken = 0;
  for (const auto& c : cases) {
    test::WriteFileBytes(dir / "q.json", c.json);
    const auto r = RunOrvnet({"test", "add", file, (dir / "q.json").string()});
    if (c.message.empty()) {
      EXPECT_EQ(r.exitCode, 0) << c.json << "\n" << r.err;
      ++taken;
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << c.json;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.json << "\n" << r.err;
    // nlohmann's exception text starts with "[json.exception", so this proves the parser's own
    // message is not passed through as it stands.
    EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
    // Each refusal is a single line on stderr.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(QuestionCount(file, ""), taken);
}

TEST(TestCommand, SettingsAndTitleOutsideTheirRangesAreRefused) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "T"}).exitCode, 0);
  const struct {
    std::vector<std::string> args;
    std::string message;  // empty: taken
  } cases[] = {
      {{"test", "settings", file, "QuestsCount=0"}, "QuestsCount: 0 is out of range (1 or more"},
      {{"test", "settings", file, "GlobalTimeLimit=-2"}, "GlobalTimeLimit: -2 is out of range"},
      {{"test", "settings", file, "ShowRightAnswer=-2"}, "ShowRightAnswer: -2 is out of range"},
      {{"test", "settings", file, "MissedCount=-5"}, "MissedCount: -5 is out of range"},
      {{"test", "settings", file, "QuestsByOrder=2"}, "expected 1, 0, true or false"},
      {{"test", "settings", file, "QuestsCount=1", "GlobalTimeLimit=-1", "MissedCount=-1",
        "ShowRightAnswer=0"},
       ""},
      {{"test", "new", (dir / "u.ts2").string(), "--title", " "}, "title that is not empty"},
      {{"test", "new", (dir / "u.ts2").string(), "--title", ""}, "title that is not empty"},
      {{"test", "show", dir.path().string()}, "is a folder"},
      {{"test", "add", file, dir.path().string()}, "is a folder, not a JSON file"},
  };
  for (const auto& c : cases) {
    const auto r = RunOrvnet(c.args);
    // Only one case is accepted: QuestsCount=1 together with -1 for GlobalTimeLimit and
    // MissedCount, the lowest values taken, since 0, -2 and -5 are refused.
    if (c.message.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Reading the settings back confirms that the accepted case was stored.
  TZipTest zt;
  ASSERT_TRUE(zt.Open(file, ""));
  TTestSettings s;
  zt.ReadSettings(s);
  EXPECT_EQ(s.QuestsCount, 1);
  EXPECT_EQ(s.MissedCount, -1);
  // Both refused "new" calls with a blank title leave no u.ts2 behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "u.ts2"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A FIFO or a device named as an input is refused as what it is, at once:
// none of the commands waits for a writer or reads /dev/zero without end.
TEST(TestCommand, InputsThatAreNotRegularFilesAreRefusedAsSuch) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "T"}).exitCode, 0);
  const std::string fifo = (dir / "fifo").string();
  // Nothing opens the other end of the FIFO, so opening it for reading would block; each command
  // must refuse before opening it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = (dir / "out.ts2").string();
  const struct {
    std::vector<std::string> args;
    // import reports in Russian, the other commands in English.
    const char* says;
  } cases[] = {
      {{"test", "add", file, fifo}, "not a regular file (a FIFO)"},
      {{"test", "add", file, "/dev/zero"}, "not a regular file (a character device)"},
      {{"test", "show", fifo}, "not a regular file (a FIFO)"},
      {{"test", "show", "/dev/zero"}, "not a regular file (a character device)"},
      {{"test", "export", fifo, (dir / "e.txt").string()}, "not a regular file (a FIFO)"},
      {{"test", "import", fifo, out}, "не обычный файл, а именованный канал (FIFO)"},
      {{"test", "import", "/dev/zero", out}, "не обычный файл, а символьное устройство"},
      {{"test", "convert", fifo, out}, "not a regular file (a FIFO)"},
      {{"test", "unpack", fifo}, "not a regular file (a FIFO)"},
      {{"question", "show", fifo}, "not a regular file (a FIFO)"},
      {{"test", "add", file, (dir / "missing.json").string()}, "no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    const auto r = RunOrvnet(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // import and convert must refuse before they create the output file.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// On a full disk (here: no file may grow past 4 KB) a change that cannot be
// written says why, with the system's reason, and leaves the test as it was.
TEST(TestCommand, AFullDiskIsToldWithTheSystemsReason) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "T"}).exitCode, 0);
  // An attachment that does not pack: the change outgrows the limit.
  std::string noise(16384, '\0');
  // x drives a 32-bit recurrence, and each byte is bits 24..31 of the next value, so the 16384
  // bytes vary too much to pack below the 4096-byte limit.
  std::uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  test::WriteFileBytes(dir / "pic.jpg", noise);
  test::WriteFileBytes(dir / "q.json", R"({"Text": "Q", "AttachFile": "pic.jpg",
      "Answers": [{"Prior": 10, "Text": "a"}]})");
  // The same question in the text form that import reads, with CR LF lines and the same pic.jpg.
  test::WriteFileBytes(dir / "src.txt",
                       "[НОВЫЙ ВОПРОС]\r\nВопрос: Q\r\nПрикрепленный файл: pic.jpg\r\n"
                       "[- новый ответ -]\r\nОтвет: a\r\nПриоритет: 10\r\n");
  const std::string before = test::ReadFileBytes(file);
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"test", "add", file, (dir / "q.json").string()}},
      {{"test", "import", (dir / "src.txt").string(), file, "--force"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto r = test::WithWritesFailing([&] { return RunOrvnet(c.args); }, 4096);
    EXPECT_EQ(r.exitCode, 1);
    // The reason must be the C library's text for EFBIG, and the failure must not be reported as
    // "no entry".
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no entry"), std::string::npos) << r.err;
    // import with --force writes over the existing test, yet after the failure the file must still
    // hold its old bytes.
    EXPECT_EQ(test::ReadFileBytes(file), before);
  }
}

}  // namespace
}  // namespace orv
