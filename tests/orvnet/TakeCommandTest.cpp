// orvnet take and orvnet test check, run as an author runs them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"
#include "orvnet/RunOrvnet.h"
#include "settings/GlobalOptionsUnit.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::RunOrvnet;

// The answer text is converted to CP1251, and prior is narrowed to int8_t.
TTestAnswer A(const char* text, int prior) {
  TTestAnswer a;
  a.Text = Utf8ToCp1251(text);
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

TTestQuestion Q(const char* text, TQuestType type, std::vector<TTestAnswer> answers) {
  TTestQuestion q;
  q.Text = Utf8ToCp1251(text);
  q.QuestType = type;
  q.Answers = std::move(answers);
  return q;
}

class TakeCommand : public ::testing::Test {
 protected:
  // Each test starts from one file with no password, holding three questions: single choice, typed
  // input and ordering. MissedCount = 1 allows a single skip.
  void SetUp() override {
    test_ = (home_ / "demo.ts2").string();
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(test_, ""));
    ASSERT_TRUE(t.Open(test_, ""));
    t.SetCaption(Utf8ToCp1251("Демо"));
    TTestSettings s;
    s.QuestsByOrder = true;
    s.MissedCount = 1;
    s.AnswersByOrder = true;
    s.GlobalTimeLimit = 30;
    s.ShowRightAnswer = 0;
    t.WriteSettings(s);
    t.AddQuestion(Q("2+2?", qtSingle, {A("4", 10), A("5", 0)}));
    t.AddQuestion(Q("Столица", qtInput, {A("Москва", 10)}));
    t.AddQuestion(Q("Порядок", qtSequence, {A("a", 2), A("b", 1)}));
    ASSERT_EQ(t.LastError(), 0);
    // Kestrel's options: the test's own settings.
    ASSERT_EQ(Run({"options", "set", "UseGlobalSettings=false"}).exitCode, 0);
  }
  test::CliResult Run(std::vector<std::string> args) {
    args.push_back("--home");
    args.push_back(home_.path().string());
    return RunOrvnet(args);
  }
  // Each call overwrites answers.json before running take.
  test::CliResult Take(const std::string& answersJson) {
    test::WriteFileBytes(home_ / "answers.json", answersJson);
    return Run({"take", test_, "--answers", (home_ / "answers.json").string()});
  }
  // The store is opened anew on each call, so the result shows what the commands wrote.
  std::vector<TStatItem> Records() {
    TStatistic store((home_ / "Statistic.dat").string());
    return store.ReadAllRecords();
  }
  test::TempDir home_;
  std::string test_;
};

TEST_F(TakeCommand, StoresTheAttemptAsKestrelDoes) {
  const auto r = Take(R"({"FIO": "Иванов Иван", "OtherInf": "101", "actions": [
      {"wait": 3, "choose": [1]},
      {"skip": true},
      {"wait": 80, "order": [2, 1]},
      {"wait": 2, "type": "я думаю\nмосква"}]})");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 333 is the integer result of (500 + 0 + 500) / 3.
  EXPECT_NE(r.out.find("mark: 333 of 500\n"), std::string::npos) << r.out;
  // The waits are 3, 80 and 2 seconds, yet 35 seconds are reported. That matches 3 + 30 + 2, with
  // the 80-second wait counted only up to the 30-second limit set above.
  EXPECT_NE(r.out.find("duration: 0 мин 35 сек\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Время, отпущенное на вопрос, истекло"), std::string::npos);
  // The skipped input question comes back after the ordering question and receives the last "type"
  // action.
  EXPECT_NE(r.out.find("Вопрос пропущен пользователем"), std::string::npos);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  const TStatItem& s = records[0];
  EXPECT_EQ(Cp1251ToUtf8(s.FIO), "Иванов Иван");
  EXPECT_EQ(s.OtherInf, "101");
  EXPECT_EQ(Cp1251ToUtf8(s.TestName), "Демо");
  EXPECT_EQ(Cp1251ToUtf8(s.TimeOfTest), "0 мин 35 сек");
  EXPECT_EQ(s.BonusSys, "500");
  // Right; the order's time ran out before it was changed (the stored order
  // is wrong); typed right: (500 + 0 + 500) / 3.
  EXPECT_EQ(s.Mark, "333");
  EXPECT_EQ(Cp1251ToUtf8(s.Interrupt), "Нет");
  EXPECT_EQ(s.HostName, "LocalHost (127.0.0.1)");
  // The newline in the typed answer is stored as CR LF inside the log.
  EXPECT_NE(Cp1251ToUtf8(s.LogOfTest).find("[я думаю\r\nмосква]"), std::string::npos);
  EXPECT_FALSE(s.OtherComputer);
}

TEST_F(TakeCommand, RefusesScriptsThatDoNotFitAndStoresNothing) {
  const struct {
    std::string json, message;
  } cases[] = {
      {R"({"FIO": "  ", "OtherInf": "1", "actions": []})", "Фамилия Имя Отчество"},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"type": "4"}]})", "use \"choose\""},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"choose": [3]}]})", "has no answer 3"},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"choose": [1]}]})", "actions ran out"},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"skip": true}, {"skip": true}]})",
       "skipping is not possible"},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"choose": [1], "skip": true}]})", "one of"},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"jump": 1}]})", "unknown key \"jump\""},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"wait": -1}]})", "\"wait\""},
      {R"({"FIO": "X", "actions": []})", "\"OtherInf\""},
      {R"([1, 2)", "not JSON"},
      {"{\"FIO\": \"X\",\n \"OtherInf\": 1x}", "not JSON: line 2, column 15: syntax error"},
      {R"({"FIO": "X", "OtherInf": "1", "Actions": [], "actions": []})",
       "answers: unknown key \"Actions\""},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"choose": [1], "ok": "no"}]})",
       "\"ok\" takes true or false"},
      {R"({"FIO": "X", "OtherInf": "1", "actions": [{"skip": 1}]})", "\"skip\" takes true"},
  };
  for (const auto& c : cases) {
    const auto r = Take(c.json);
    EXPECT_EQ(r.exitCode, 1) << c.json;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.json << "\n" << r.err;
    // nlohmann exceptions describe themselves with "[json.exception...". Their absence shows the
    // parse errors are reworded.
    EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
  }
  // A folder given as the answers file: one line that says so.
  const auto folder = Run({"take", test_, "--answers", home_.path().string()});
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_EQ(folder.err, "orvnet: " + home_.path().string() + ": is a folder, not a JSON file\n");
  // None of the refused scripts stored a record.
  EXPECT_TRUE(Records().empty());
  const auto missing = Run({"take", (home_ / "none.ts2").string(), "--answers", "x.json"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos);
}

// A store that cannot take the record is named with the reason, in words,
// and the record waits in the spool until a later one can be stored.
TEST_F(TakeCommand, RecordTheStoreRefusesIsSpooledWithItsReason) {
  // With a folder at the store's path, the attempt runs but storing its record fails.
  std::filesystem::create_directory(home_ / "Statistic.dat");  // a folder in its place
  const std::string answers =
      R"({"FIO": "X", "OtherInf": "1", "actions": [{"choose": [1]}, {"interrupt": true}]})";
  const auto refused = Take(answers);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("could not be stored in"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("на месте файла статистики"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("it waits in"), std::string::npos) << refused.err;
  // Once the folder is gone, the next take stores both the spooled record and its own, which gives
  // 2.
  std::filesystem::remove(home_ / "Statistic.dat");
  ASSERT_EQ(Take(answers).exitCode, 0);
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(TakeCommand, InterruptedAttemptIsStoredToo) {
  const auto r = Take(R"({"FIO": "X", "OtherInf": "1", "actions": [
      {"choose": [1]}, {"wait": 4, "interrupt": true}, {"choose": [1]}]})");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The third action comes after the interrupt, so it is reported as unused.
  EXPECT_NE(r.err.find("1 action(s) left unused"), std::string::npos);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Cp1251ToUtf8(records[0].Interrupt), "Да");
  // The mark is 500 rather than 500/3, so the two unanswered questions do not lower an interrupted
  // attempt's mark.
  EXPECT_EQ(records[0].Mark, "500");
  // Only the 4-second wait counts, because the first choice had no wait.
  EXPECT_EQ(Cp1251ToUtf8(records[0].TimeOfTest), "0 мин 4 сек");
}

TEST_F(TakeCommand, CheckReportsQuestionsThatCannotScoreOne) {
  const auto good = Run({"test", "check", test_});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_NE(good.out.find("all questions can be answered right"), std::string::npos) << good.out;

  const std::string bad = (home_ / "bad.ts2").string();
  {
    // The inner scope destroys t before the check command opens the file.
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(bad, "pw"));
    ASSERT_TRUE(t.Open(bad, "pw"));
    // The questions are built to be caught. The second has no answers. The third has two keys of
    // prior 5, so one typed answer reaches only 0.5. In the fourth, every prior is 0.
    t.AddQuestion(Q("ok", qtMultiple, {A("a", 1), A("b", -1)}));
    t.AddQuestion(Q("no answers", qtSingle, {}));
    t.AddQuestion(Q("blank key", qtInput, {A("кот", 5), A(" ", 5)}));
    t.AddQuestion(Q("free", qtSingle, {A("a", 0), A("b", 0)}));
  }
  const auto r = Run({"test", "check", bad, "--password", "pw", "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // "problems" holds 1-based question numbers, while "questions" is indexed from 0, so problem 3
  // is j["questions"][2].
  EXPECT_EQ(j["problems"], (std::vector<int>{2, 3}));
  EXPECT_EQ(j["questions"][2]["bestScore"], 0.5);
  EXPECT_EQ(j["questions"][2]["canReachOne"], false);
  EXPECT_EQ(j["questions"][3]["everyAnswerRight"], true);
  EXPECT_EQ(j["questions"][0]["bestAnswer"], " - [a]");

  // The password is not remembered, so the check cannot open the test.
  const auto locked = Run({"test", "check", bad});  // no password remembered
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_FALSE(locked.err.empty());
}

// Each change that finds the tail of a killed change cuts it after keeping
// a copy of the whole file; only the newest copies stay, and check lists them.
TEST_F(TakeCommand, CheckListsTheCopiesKeptOfADamagedTest) {
  const auto clean = Run({"test", "check", test_, "--json"});
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_EQ(nlohmann::json::parse(clean.out)["damagedCopies"], nlohmann::json::array());

  // Each round appends stray bytes, then opens the test and adds a question. Per the comment
  // above, that change cuts the tail after keeping a copy.
  for (int round = 0; round < 5; ++round) {
    std::string bytes = test::ReadFileBytes(test_);
    bytes += "a change cut short " + std::to_string(round);
    test::WriteFileBytes(test_, bytes);
    TZipTest t;
    ASSERT_TRUE(t.Open(test_, ""));
    t.AddQuestion(Q("ещё", qtSingle, {A("да", 10), A("нет", 0)}));
    ASSERT_EQ(t.LastError(), 0) << round;
  }
  const auto r = Run({"test", "check", test_, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto copies = nlohmann::json::parse(r.out)["damagedCopies"];
  // Five damaged rounds leave only three copies.
  ASSERT_EQ(copies.size(), 3u) << r.out;
  // Newest first: the newest copy holds the last change cut short.
  const std::string newest = test::ReadFileBytes(copies[0].get<std::string>());
  EXPECT_TRUE(newest.ends_with("a change cut short 4"))
      << copies << newest.substr(newest.size() - 40);
  const auto text = Run({"test", "check", test_});
  // The text report names the oldest kept copy too.
  EXPECT_NE(text.out.find(copies[2].get<std::string>()), std::string::npos) << text.out;
}

TEST_F(TakeCommand, CheckNamesADamagedAttachmentWithItsQuestion) {
  // A picture whose stored bytes were damaged on the disk: the test opens and
  // the question reads, so only reading every entry whole finds it.
  std::string noise(4000, '\0');  // stored as it is: Deflate cannot shrink it
  std::uint32_t x = 12345;
  // A linear congruential sequence from a fixed seed, taking the top byte each step, so the same
  // bytes come back on every run.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  test::WriteFileBytes(home_ / "p.jpg", noise);
  TTestQuestion withPicture = Q("С картинкой", qtSingle, {A("да", 10), A("нет", 0)});
  withPicture.AttachFile = (home_ / "p.jpg").string();
  std::string picture;
  {
    TZipTest t;
    ASSERT_TRUE(t.Open(test_, ""));
    t.AddQuestion(withPicture);
    ASSERT_EQ(t.LastError(), 0);
    TTestQuestion stored;
    // Index 3 is the question just added after the three from SetUp. Its stored AttachFile gives
    // the entry's name in the archive.
    t.ReadQuestion(3, stored);
    picture = ExtractFileName(stored.AttachFile);
  }
  // Before the damage, the check passes.
  ASSERT_EQ(Run({"test", "check", test_}).exitCode, 0);

  std::string bytes = test::ReadFileBytes(test_);
  {
    ZipReader r;
    // DirectoryOnly is enough to look up the entry's local header offset in the central directory.
    ASSERT_EQ(r.Open(test_, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
    const auto* entry = r.Find(picture);
    ASSERT_NE(entry, nullptr) << picture;
    // A ZIP local header has 30 fixed bytes followed by the name. With no extra field, 100 bytes
    // further lands inside the stored picture, and XOR 0x40 flips one bit there.
    bytes[entry->LocalHeaderOffset + 30 + picture.size() + 100] ^= 0x40;
  }
  test::WriteFileBytes(test_, bytes);

  const auto r = Run({"test", "check", test_, "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // Question 4 in 1-based numbering is j["questions"][3].
  EXPECT_EQ(j["problems"], (std::vector<int>{4}));
  const std::string problem = j["questions"][3]["problem"];
  EXPECT_NE(problem.find("attachment " + picture + " is damaged"), std::string::npos) << problem;
  // The other questions are not blamed.
  EXPECT_EQ(j["questions"][0]["problem"], "");
}

}  // namespace
}  // namespace orv
