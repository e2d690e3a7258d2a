// orvnet test pack and unpack, and the package they make run as a program:
// one whole attempt without windows from an answers file, its record stored
// in the statistics of the suite folder where it ran.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "editing/Package.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunOrvnet;
using test::ShellQuote;
using test::WriteFileBytes;

TTestAnswer A(const char* text, int prior) {
  TTestAnswer a;
  a.Text = Utf8ToCp1251(text);
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

// The package run as a program, with the environment given.
test::CliResult RunPackage(const fs::path& program, const std::string& environment) {
  test::TempDir dir;
  const std::string command = "env QT_QPA_PLATFORM=offscreen " + environment + " " +
                              ShellQuote(program.string()) + " </dev/null >" +
                              ShellQuote((dir / "out").string()) + " 2>" +
                              ShellQuote((dir / "err").string());
  const int status = std::system(command.c_str());
  test::CliResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFileBytes(dir / "out");
  r.err = ReadFileBytes(dir / "err");
  return r;
}

class PackCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test_ = (home_ / "Tests" / "demo.ts2").string();
    fs::create_directories(home_ / "Tests");
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(test_, "pw"));
    ASSERT_TRUE(t.Open(test_, "pw"));
    t.SetCaption(Utf8ToCp1251("Демо"));
    t.SetTestInfo(Utf8ToCp1251("О тесте"));
    TTestSettings s;
    s.QuestsByOrder = true;
    s.AnswersByOrder = true;
    s.QuestsCount = 2;
    s.ShowRightAnswer = 0;
    t.WriteSettings(s);
    TTestQuestion q1;
    q1.Text = "2+2?";
    q1.Answers = {A("4", 10), A("5", 0)};
    t.AddQuestion(q1);
    TTestQuestion q2;
    q2.Text = Utf8ToCp1251("Столица");
    q2.QuestType = qtInput;
    q2.Answers = {A("Москва", 10)};
    t.AddQuestion(q2);
    ASSERT_EQ(t.LastError(), 0);
    ASSERT_EQ(Run({"options", "set", "UseGlobalSettings=false", "BonusSystem=10",
                   "LogoAdditionField=Класс"})
                  .exitCode,
              0);
  }
  test::CliResult Run(std::vector<std::string> args, const std::string& input = {}) {
    args.push_back("--home");
    args.push_back(home_.path().string());
    return RunOrvnet(args, input);
  }
  fs::path Template() const {
    return fs::path(ORVNET_BIN).parent_path().parent_path() / "tamarind" / "orvnet-tamarind";
  }

  test::TempDir home_;
  std::string test_;
};

TEST_F(PackCommand, PackUnpackAndRunThePackage) {
  const fs::path package = home_ / "out" / "Демо тест";
  fs::create_directories(package.parent_path());
  const auto packed = Run({"test", "pack", test_, package.string(), "--password-stdin"}, "pw\n");
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_NE(packed.err.find("does not keep the right answers"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(package.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  const std::string tmpl = ReadFileBytes(Template());
  EXPECT_EQ(ReadFileBytes(package).substr(0, tmpl.size()), tmpl);

  const auto text = RunOrvnet({"test", "unpack", package.string()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("password: ***\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("pw"), std::string::npos);
  const auto js =
      RunOrvnet({"test", "unpack", "--json", package.string(), (home_ / "back.ts2").string()});
  ASSERT_EQ(js.exitCode, 0) << js.err;
  const auto j = nlohmann::json::parse(js.out);
  EXPECT_EQ(j["Password"], "***");
  EXPECT_EQ(j["Comment"], "О тесте");
  EXPECT_EQ(j["LogoAdditionField"], "Класс");
  EXPECT_EQ(j["BonusSystem"], 10);
  EXPECT_EQ(j["QuestsCount"], 2);
  EXPECT_EQ(j["QuestsByOrder"], true);
  EXPECT_EQ(j["ShowRightAnswer"], 0);
  // What comes back is the test's compact copy: its live entries as stored.
  {
    TZipTest source;
    source.SetTempBase((home_ / "check").string());
    ASSERT_TRUE(source.Open(test_, "pw"));
    ASSERT_TRUE(source.SaveCompactCopy((home_ / "compact.ts2").string()));
  }
  EXPECT_EQ(ReadFileBytes(home_ / "back.ts2"), ReadFileBytes(home_ / "compact.ts2"));

  // The package on a computer of its own: a fresh suite folder.
  test::TempDir elsewhere;
  WriteFileBytes(elsewhere / "answers.json", R"({"FIO": "Петров Петр", "OtherInf": "9А",
      "actions": [{"choose": [1]}, {"type": "москва"}]})");
  const auto ran = RunPackage(
      package, "ORVNET_HOME=" + ShellQuote((elsewhere / "suite").string()) +
                   " ORVNET_TAMARIND_ANSWERS=" + ShellQuote((elsewhere / "answers.json").string()));
  ASSERT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_NE(ran.out.find("mark: 10 of 10\n"), std::string::npos) << ran.out;
  TStatistic store((elsewhere / "suite" / "Statistic.dat").string());
  const auto records = store.ReadAllRecords();
  ASSERT_EQ(records.size(), 1u);
  const TStatItem& s = records[0];
  EXPECT_EQ(Cp1251ToUtf8(s.FIO), "Петров Петр");
  EXPECT_EQ(Cp1251ToUtf8(s.OtherInf), "9А");
  EXPECT_EQ(Cp1251ToUtf8(s.TestName), "Демо");
  EXPECT_EQ(s.BonusSys, "10");
  EXPECT_EQ(s.Mark, "10");
  EXPECT_EQ(Cp1251ToUtf8(s.Interrupt), "Нет");
  EXPECT_NE(Cp1251ToUtf8(s.LogOfTest).find("[москва]"), std::string::npos) << s.LogOfTest;
  EXPECT_FALSE(s.DateOfTest.empty());
  // The suite folder it made is private; no temporary test is left behind.
  ASSERT_EQ(::stat((elsewhere / "suite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// A suite folder whose options were never changed: the global settings are
// in force, and the package carries them.
TEST(PackCommandDefaults, PackWithTheSuitesDefaultOptions) {
  test::TempDir home;
  const auto run = [&](std::vector<std::string> args, const std::string& input = {}) {
    args.push_back("--home");
    args.push_back(home.path().string());
    return RunOrvnet(args, input);
  };
  ASSERT_EQ(run({"init", "--no-desktop"}).exitCode, 0);
  const std::string file = (home / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "T"}).exitCode, 0);
  const auto options = run({"options", "show"});
  ASSERT_NE(options.out.find("UseGlobalSettings=1"), std::string::npos) << options.out;
  const fs::path package = home / "pkg";
  const auto packed = run({"test", "pack", file, package.string()});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_NE(packed.out.find("(with the global settings)"), std::string::npos) << packed.out;
  const auto shown = RunOrvnet({"test", "unpack", "--json", package.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const TTestSettings defaults;
  EXPECT_EQ(nlohmann::json::parse(shown.out)["QuestsCount"], defaults.QuestsCount);
}

TEST_F(PackCommand, RefusalsSayWhy) {
  // A wrong password: the test's own message, nothing written.
  const fs::path package = home_ / "pkg";
  const auto wrong = Run({"test", "pack", test_, package.string(), "--password", "no"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_FALSE(fs::exists(package));
  // A package cut short, a file that is no package.
  ASSERT_EQ(Run({"test", "pack", test_, package.string(), "--password", "pw"}).exitCode, 0);
  std::string bytes = ReadFileBytes(package);
  WriteFileBytes(home_ / "cut",
                 bytes.substr(0, bytes.size() - 40) + bytes.substr(bytes.size() - 6));
  const struct {
    fs::path file;
    const char* message;
  } cases[] = {
      {home_ / "cut", "reaches past the end of the block"},
      {Template(), "\"SE\" missing"},
      {home_ / "none", "cannot be read"},
  };
  for (const auto& c : cases) {
    const auto r = RunOrvnet({"test", "unpack", c.file.string()});
    EXPECT_EQ(r.exitCode, 1) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The bare template and a damaged package, run: they say so and end.
  test::TempDir elsewhere;
  const std::string env = "ORVNET_HOME=" + ShellQuote((elsewhere / "suite").string()) +
                          " ORVNET_TAMARIND_ANSWERS=/nonexistent.json";
  const auto bare = RunPackage(Template(), env);
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_NE(bare.err.find("В этой программе нет теста"), std::string::npos) << bare.err;
  fs::permissions(home_ / "cut", fs::perms::owner_all);
  const auto damaged = RunPackage(home_ / "cut", env);
  EXPECT_EQ(damaged.exitCode, 2);
  EXPECT_NE(damaged.err.find("Длина поля выходит за пределы блока"), std::string::npos)
      << damaged.err;
  EXPECT_FALSE(fs::exists(elsewhere / "suite" / "Statistic.dat"));
}

// unpack writes the embedded test only when it is a test of valid questions
// and the block's values are the model's; a FIFO or a device is refused as
// such, without waiting on it. Nothing is written for any of them.
TEST_F(PackCommand, UnpackRefusesWhatIsNotAPackageOfAValidTest) {
  // The embedded test replaced by other bytes, lengths kept right.
  const auto withTest = [&](const std::string& testBytes, std::int32_t bonus) {
    TPackageBlock block;
    block.Test = testBytes;
    block.BonusSystem = bonus;
    return std::string("ELF-template") + EncodePackageBlock(block);
  };
  // A question whose priority the model does not know (255), written by
  // hand into an otherwise sound test.
  const fs::path odd = home_ / "odd.ts2";
  {
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(odd.string(), ""));
    ASSERT_TRUE(t.Open(odd.string(), ""));
    TTestQuestion q;
    q.Text = "?";
    q.Priority = 255;
    q.Answers = {A("a", 10)};
    t.AddQuestion(q);
    ASSERT_EQ(t.LastError(), 0);
  }
  WriteFileBytes(home_ / "garbage", withTest("not a test at all", 10));
  WriteFileBytes(home_ / "bonus0", withTest(ReadFileBytes(test_), 0));
  WriteFileBytes(home_ / "priority255", withTest(ReadFileBytes(odd), 10));
  ASSERT_EQ(::mkfifo((home_ / "fifo").c_str(), 0600), 0);
  const struct {
    fs::path file;
    const char* message;
  } cases[] = {
      {home_ / "garbage", "embedded test"},
      {home_ / "bonus0", "BonusSystem 0"},
      {home_ / "priority255", "255"},
      {home_ / "fifo", "not a regular file (a FIFO)"},
      {"/dev/zero", "not a regular file (a character device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    const fs::path out = home_ / "back.ts2";
    const auto r = RunOrvnet({"test", "unpack", c.file.string(), out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace orv
