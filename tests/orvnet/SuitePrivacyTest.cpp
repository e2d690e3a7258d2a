// The suite folder is the user's alone: made 0700 with the parents it needs,
// every file the programs create in it 0600 whatever the umask, while a file
// or folder that was there keeps its own mode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "model/AtomicFile.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatSpool.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Every entry of a folder (hidden lock files included) with its mode.
std::map<std::string, mode_t> ModesIn(const fs::path& folder) {
  std::map<std::string, mode_t> modes;
  for (const auto& entry : fs::directory_iterator(folder))
    modes[entry.path().filename().string()] = ModeOf(entry.path());
  return modes;
}

class SuitePrivacy : public ::testing::Test {
 protected:
  void SetUp() override {
    oldUmask_ = ::umask(022);  // the usual one, which leaves new files readable by all
    test_ = (base_ / "tests" / "demo.ts2").string();
    fs::create_directories(base_ / "tests");
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(test_, "secret"));
    ASSERT_TRUE(t.Open(test_, "secret"));
    TTestQuestion q;
    q.Text = "2+2?";
    q.QuestType = qtSingle;
    q.Answers.resize(2);
    q.Answers[0].Text = "4";
    q.Answers[0].Prior = 10;
    q.Answers[1].Text = "5";
    t.AddQuestion(q);
    ASSERT_EQ(t.LastError(), 0);
    test::WriteFileBytes(base_ / "answers.json",
                         R"({"FIO": "Иванов", "OtherInf": "1", "actions": [{"choose": [1]}]})");
  }
  void TearDown() override {
    ::umask(oldUmask_);
    SetSuiteFolderOverride("");
    SetPrivateFolder("");
  }
  test::CliResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("--home");
    args.push_back(suite_.string());
    return test::RunOrvnet(args, input);
  }
  // What a teacher's first day writes: the installation and the options, a
  // remembered password, an attempt in the statistics store.
  void FirstDay() {
    auto r = Run({"progid", "--new"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({"init", "--admin-password-stdin", "--no-desktop"}, "secret\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({"keeper", "set", test_}, "secret\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({"take", test_, "--answers", (base_ / "answers.json").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  test::TempDir base_;
  fs::path suite_ = base_ / "home" / "share" / "suite";
  std::string test_;
  mode_t oldUmask_ = 0;
};

TEST_F(SuitePrivacy, ANewSuiteFolderAndEveryFileInItArePrivate) {
  const mode_t baseMode = ModeOf(base_.path());
  ASSERT_NO_FATAL_FAILURE(FirstDay());
  // The server's and the client's settings and the spool are written by
  // the windowed programs through the same core calls.
  SetSuiteFolderOverride(suite_.string());
  ASSERT_TRUE(WriteFileAtomic(SuiteFile(kHalyardIniName), "[Options]\r\n"));
  ASSERT_TRUE(WriteFileAtomic(SuiteFile(kWrenIniName), "[Options]\r\n"));
  ASSERT_TRUE(SpoolRecord(SuiteFile(kStatisticSpoolName), "record"));

  for (const fs::path& folder : {base_ / "home", base_ / "home" / "share", suite_})
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
  EXPECT_EQ(ModeOf(base_.path()), baseMode);  // not made here: left alone

  const auto modes = ModesIn(suite_);
  for (const std::string_view name :
       {kOptionsFileName, kKeeperFileName, kHalyardIniName, kWrenIniName, kStatisticSpoolName,
        std::string_view("Statistic.dat")})
    EXPECT_TRUE(modes.count(std::string(name))) << name << " was not written";
  for (const auto& [name, mode] : modes) {
    if (fs::is_directory(suite_ / name)) continue;
    EXPECT_EQ(mode, 0600u) << name;
  }
  // The test itself lies elsewhere and stays as the umask made it.
  EXPECT_EQ(ModeOf(test_), 0644u);
}

TEST_F(SuitePrivacy, WhatExistedKeepsItsMode) {
  fs::create_directories(suite_);
  fs::permissions(suite_, fs::perms(0755));
  ASSERT_NO_FATAL_FAILURE(FirstDay());
  EXPECT_EQ(ModeOf(suite_), 0755u);
  // Shared on purpose: the next saves keep it so.
  for (const std::string_view name : {kOptionsFileName, kKeeperFileName})
    fs::permissions(suite_ / name, fs::perms(0644));
  fs::permissions(suite_ / "Statistic.dat", fs::perms(0640));
  ASSERT_NO_FATAL_FAILURE(FirstDay());
  EXPECT_EQ(ModeOf(suite_ / kOptionsFileName), 0644u);
  EXPECT_EQ(ModeOf(suite_ / kKeeperFileName), 0644u);
  EXPECT_EQ(ModeOf(suite_ / "Statistic.dat"), 0640u);
}

}  // namespace
}  // namespace orv
