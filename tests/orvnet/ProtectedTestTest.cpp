// Protected tests taken and checked with a password given on the command
// line, on standard input, or remembered with "orvnet keeper set".

#include <gtest/gtest.h>

#include <algorithm>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "settings/PassKeeperUnit.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;

constexpr const char* kNoPassword =
    "the test is protected and no password is known: use --password or orvnet keeper set";

class ProtectedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_ = (home_ / "secret.ts2").string();
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(test_, "пароль"_w));
    ASSERT_TRUE(t.Open(test_, "пароль"_w));
    TTestQuestion q;
    q.Text = "2+2?";
    q.QuestType = qtSingle;
    q.Answers.resize(2);
    q.Answers[0].Text = "4";
    q.Answers[0].Prior = 10;
    q.Answers[1].Text = "5";
    t.AddQuestion(q);
    ASSERT_EQ(t.LastError(), 0);
    // The keeper belongs to an installation: give the suite one, as the editor's first run does.
    ASSERT_EQ(Run({"progid", "--new"}).exitCode, 0);
    test::WriteFileBytes(home_ / "answers.json",
                         R"({"FIO": "Иванов", "OtherInf": "1", "actions": [{"choose": [1]}]})");
  }
  test::CliResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("--home");
    args.push_back(home_.path().string());
    return test::RunOrvnet(args, input);
  }
  test::CliResult Take(std::vector<std::string> extra, const std::string& input = "") {
    std::vector<std::string> args{"take", test_, "--answers", (home_ / "answers.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, input);
  }
  std::size_t Stored() {
    TStatistic store((home_ / "Statistic.dat").string());
    return store.ReadAllRecords().size();
  }
  test::TempDir home_;
  std::string test_;
};

TEST_F(ProtectedTest, TakenWithThePasswordFromEachSource) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string message;  // empty: the attempt runs and is stored
  } cases[] = {
      {{}, "", kNoPassword},
      {{"--password", "неверный"}, "", "нет пароля доступа"},
      {{"--password-stdin"}, "", "standard input holds no password"},
      {{"--password", "пароль", "--password-stdin"}, "пароль\n", "not both"},
      {{"--password", "пароль"}, "", ""},
      {{"--password-stdin"}, "пароль\n", ""},
      {{"--password-stdin"}, "пароль\r\n", ""},
  };
  std::size_t runs = 0;
  for (const auto& c : cases) {
    const auto r = Take(c.args, c.input);
    if (c.message.empty()) {
      EXPECT_EQ(r.exitCode, 0) << c.input << "\n" << r.err;
      EXPECT_NE(r.out.find("mark: 500 of 500"), std::string::npos) << r.out;
      ++runs;
    } else {
      EXPECT_EQ(r.exitCode, 1) << c.message;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Stored(), runs) << "a refused attempt stores nothing";
  }
  // Said exactly so, in place of the tester's "cannot read the test".
  EXPECT_EQ(Take({}).err, "orvnet: " + test_ + ": " + kNoPassword + "\n");
  // test check takes the same options.
  EXPECT_EQ(Run({"test", "check", test_}).err, "orvnet: " + test_ + ": " + kNoPassword + "\n");
  EXPECT_EQ(Run({"test", "check", test_, "--password", "пароль"}).exitCode, 0);
  EXPECT_EQ(Run({"test", "check", test_, "--password-stdin"}, "пароль\n").exitCode, 0);
}

TEST_F(ProtectedTest, KeeperSetRemembersItForEveryProgram) {
  // A wrong password is not remembered.
  auto r = Run({"keeper", "set", test_}, "неверный\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not remembered"), std::string::npos) << r.err;
  EXPECT_EQ(Run({"keeper", "list"}).out, "");
  EXPECT_EQ(Run({"keeper", "set", test_}, "").exitCode, 1);

  r = Run({"keeper", "set", test_}, "пароль\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The file as the testers and the server read it: by bare name, in Windows-1251.
  {
    TPassesKeeper keeper((home_ / "kptank.bin").string(), TPassesKeeper::ReadOnly);
    EXPECT_EQ(keeper.GetPassword("/elsewhere/secret.ts2"), "пароль"_w);
    ASSERT_EQ(keeper.Pairs().size(), 1u);
    EXPECT_EQ(keeper.Pairs()[0].FileName, "secret.ts2");
  }
  r = Run({"keeper", "list"});
  EXPECT_EQ(r.out, "secret.ts2\n");
  EXPECT_EQ(r.out.find("пароль"), std::string::npos);

  r = Take({});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Stored(), 1u);
  EXPECT_EQ(Run({"test", "check", test_}).exitCode, 0);

  ASSERT_EQ(Run({"keeper", "forget", test_}).exitCode, 0);
  EXPECT_EQ(Run({"keeper", "list"}).out, "");
  EXPECT_EQ(Take({}).err, "orvnet: " + test_ + ": " + kNoPassword + "\n");
  EXPECT_EQ(Run({"keeper", "forget", test_}).exitCode, 1);
}

}  // namespace
}  // namespace orv
