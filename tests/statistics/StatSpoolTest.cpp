// Records the store refused wait in the spool and are added, in order and
// with their writer's identity, by the next addition that succeeds.

#include <gtest/gtest.h>

#include <filesystem>

#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "statistics/StatSpool.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

TStatItem Item(const std::string& fio) {
  TStatItem item;
  item.FIO = fio;
  item.DateOfTest = "12.12.2026 10:15:00";
  item.Interrupt = "Нет";
  item.LogOfTest = "10:15:00 Начало тестирования\r\n";
  return item;
}

std::vector<std::string> Names(const std::string& store) {
  TStatistic s(store);
  std::vector<std::string> fio;
  for (const auto& item : s.ReadAllRecords()) fio.push_back(item.FIO);
  return fio;
}

class StatSpoolTest : public ::testing::Test {
 protected:
  void SetUp() override { Rng().Seed(5); }
  TempDir dir_;
  // The store lies in a folder that is not there yet: every addition fails
  // until the folder appears (an unmounted share, say).
  std::string store_ = (dir_ / "share" / "Statistic.dat").string();
  std::string spool_ = (dir_ / "Statistic.spool").string();
};

TEST_F(StatSpoolTest, RefusedRecordsAreAddedFirstByTheNextProgramThatCan) {
  {
    TStatistic kestrel(store_);
    kestrel.ProgID = ".kestrel";
    kestrel.SpoolFile = spool_;
    for (const char* fio : {"A", "B"}) {
      EXPECT_FALSE(kestrel.AddRecord(Item(fio)));
      EXPECT_EQ(kestrel.LastError(), seReadWrite);
      EXPECT_TRUE(kestrel.Spooled);
    }
  }
  ASSERT_EQ(ReadSpool(spool_).size(), 2u);
  EXPECT_EQ(StoreWriteFailureReason(store_, seReadWrite), "папка файла статистики не существует"_w);

  fs::create_directory(dir_ / "share");
  TStatistic serve(store_);
  serve.ProgID = ".kestrel";
  serve.SpoolFile = spool_;
  ASSERT_TRUE(serve.AddRecord(Item("C")));
  EXPECT_FALSE(serve.Spooled);
  EXPECT_EQ(Names(store_), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(fs::exists(spool_));
  // The spooled records keep the identity of the program that wrote them.
  TStatistic reader(store_);
  reader.ProgID = ".kestrel";
  TStatItem first;
  ASSERT_TRUE(reader.ReadRecord(0, first));
  EXPECT_FALSE(first.OtherComputer);
  EXPECT_EQ(first, Item("A"));

  // Nothing is added twice.
  ASSERT_TRUE(serve.AddRecord(Item("D")));
  EXPECT_EQ(Names(store_), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(StatSpoolTest, ARecordCutShortByACrashIsLeftOutAndLaterOnesStillCount) {
  const std::string a = EncodeStatRecord(Item("A"), "");
  ASSERT_TRUE(SpoolRecord(spool_, a));
  // A writer died in the middle of its record.
  WriteFileBytes(spool_, ReadFileBytes(spool_) + IntToBytesBE(500) + "half a record");
  EXPECT_EQ(ReadSpool(spool_), std::vector<std::string>{a});
  ASSERT_TRUE(SpoolRecord(spool_, EncodeStatRecord(Item("B"), "")));
  EXPECT_EQ(ReadSpool(spool_).size(), 2u);

  fs::create_directory(dir_ / "share");
  TStatistic s(store_);
  s.SpoolFile = spool_;
  ASSERT_TRUE(s.AddRecord(Item("C")));
  EXPECT_EQ(Names(store_), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(StatSpoolTest, AStoppedReplayKeepsWhatIsStillToBeAdded) {
  for (const char* fio : {"A", "B", "C"})
    ASSERT_TRUE(SpoolRecord(spool_, EncodeStatRecord(Item(fio), "")));
  int calls = 0;
  EXPECT_FALSE(ReplaySpool(spool_, [&](const std::string&) { return ++calls < 2; }));
  const auto left = ReadSpool(spool_);
  ASSERT_EQ(left.size(), 2u);
  TStatItem item;
  DecodeStatRecord(left[0], item);
  EXPECT_EQ(item.FIO, "B");
}

}  // namespace
}  // namespace orv
