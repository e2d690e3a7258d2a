// The statistics store: records and index, other installations, damaged
// stores, appending, and several programs (processes) sharing one store.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "model/AtomicFile.h"
#include "model/Random.h"
#include "model/ZipArchive.h"
#include "statistics/StatExport.h"
#include "statistics/StatisticTexts.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

TStatItem Item(const std::string& fio, std::size_t logSize = 40) {
  TStatItem item;
  item.FIO = fio;
  item.OtherInf = "Группа 5";
  item.TestName = "Физика";
  item.DateOfTest = "12.12.2026 10:15:00";
  item.TimeOfTest = "3 мин 5 сек";
  item.BonusSys = "500";
  item.Mark = "412";
  item.Interrupt = std::string(texts::kInterruptNo);
  item.HostName = std::string(texts::kLocalHostName);
  std::string log;
  while (log.size() < logSize)
    log += "10:15:" + std::to_string(log.size() % 60) + " Ответ верный\r\n";
  item.LogOfTest = log;
  return item;
}

// Volume limits for one test (the defaults again at its end).
struct VolumeLimits {
  VolumeLimits(std::size_t records, std::uint64_t bytes = 0) {
    SetStatisticVolumeLimits(records, bytes);
  }
  ~VolumeLimits() { SetStatisticVolumeLimits(0, 0); }
};

// Records "R<first>" to "R<first + count - 1>" written as one store file of
// the documented layout in one go: a store of an earlier version, or a
// volume, much faster than adding them one by one.
void WriteStoreFile(const std::string& path, int first, int count) {
  ZipWriter w;
  ASSERT_EQ(w.Begin(path), ZipResult::Ok);
  std::vector<std::string> names;
  for (int i = first; i < first + count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.STT", i);
    names.emplace_back(name);
    TStatItem item;
    item.FIO = "R" + std::to_string(i);
    item.Mark = std::to_string(i % 501);
    ASSERT_EQ(w.Add(name, EncodeStatRecord(item, ""), kStatisticPassword, kStatisticPackLevel),
              ZipResult::Ok);
  }
  ASSERT_EQ(w.AddGrowable(kStatisticIndexEntry, EncodeStatIndex(names), kStatisticPassword,
                          kStatisticPackLevel),
            ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
}

// Files beside the store that a repair leaves (copies of damaged stores).
std::vector<std::string> DamagedCopies(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().find(".damaged") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

class StatisticTest : public ::testing::Test {
 protected:
  void SetUp() override { Rng().Seed(11); }
  std::vector<std::string> Names(TStatistic& s) {
    std::vector<std::string> fio;
    for (const auto& item : s.ReadAllRecords()) fio.push_back(item.FIO);
    return fio;
  }
  // Kills writers of `store` (volumes of `volume` records) in the middle
  // of their additions, round after round.
  void KillWriters(const std::string& store, std::size_t volume);
  TempDir dir_;
  std::string store_ = (dir_ / "Statistic.dat").string();
};

TEST_F(StatisticTest, NewStoreHoldsOnlyAnEmptyIndex) {
  TStatistic s(store_);
  EXPECT_EQ(s.Count(), 0);
  ZipReader reader;
  ASSERT_EQ(reader.Open(store_), ZipResult::Ok);
  ASSERT_EQ(reader.Entries().size(), 1u);
  EXPECT_EQ(reader.Entries()[0].Name, "index.dat");
  std::string text;
  EXPECT_EQ(reader.Extract(reader.Entries()[0], "GreyOtterMoss", text), ZipResult::Ok);
  EXPECT_EQ(text, "");
}

TEST_F(StatisticTest, RecordEntryFormat) {
  {
    TStatistic s(store_);
    s.ProgID = ".abcde";
    TStatItem item = Item("Иванов");
    item.Mark = std::string(
        "4\0"
        "12",
        4);  // a zero byte would shift every later field
    ASSERT_TRUE(s.AddRecord(item));
  }
  ZipReader reader;
  ASSERT_EQ(reader.Open(store_), ZipResult::Ok);
  ASSERT_EQ(reader.Entries().size(), 2u);
  std::string index, record;
  ASSERT_EQ(reader.Extract(*reader.Find("index.dat"), "GreyOtterMoss", index), ZipResult::Ok);
  ASSERT_EQ(index.size(), 14u);
  const std::string name = index.substr(0, 12);
  EXPECT_EQ(index.substr(12), "\r\n");
  EXPECT_EQ(name.substr(8), ".STT");
  EXPECT_EQ(name.find_first_not_of("ABCDIFGHIJKLMNOPQRSTUVWXYZ0123456789_$"), 8u);
  const ZipEntryInfo* entry = reader.Find(name);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Method, kMethodDeflated);
  EXPECT_TRUE(entry->Encrypted());
  ASSERT_EQ(reader.Extract(*entry, "GreyOtterMoss", record), ZipResult::Ok);
  const TStatItem item = Item("Иванов");
  std::string expected;
  for (auto field : kStatItemFields)
    expected += (field == &TStatItem::Mark ? std::string("412") : item.*field) + '\0';
  expected += std::string(".abcde") + '\0';
  EXPECT_EQ(record, expected);
}

TEST_F(StatisticTest, OtherInstallationsAreMarked) {
  struct Case {
    std::string writer, reader;
    bool other;
  } cases[] = {
      {".abcde", ".abcde", false},
      {".abcde", ".zzzzz", true},
      {"", "", false},
      {"", ".abcde", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer + " read by " + c.reader);
    std::error_code ec;
    fs::remove(store_, ec);
    {
      TStatistic s(store_);
      s.ProgID = c.writer;
      ASSERT_TRUE(s.AddRecord(Item("Петров")));
    }
    TStatistic s(store_);
    s.ProgID = c.reader;
    TStatItem item;
    ASSERT_TRUE(s.ReadRecord(0, item));
    EXPECT_EQ(item.OtherComputer, c.other);
    TStatItem expected = Item("Петров");
    expected.OtherComputer = c.other;
    if (c.other)
      expected.LogOfTest = std::string(texts::kOtherComputerWarning) + "\r\n" + expected.LogOfTest;
    EXPECT_EQ(item, expected);
    EXPECT_EQ(s.ReadAllRecords().at(0), expected);
  }
}

TEST_F(StatisticTest, IndexOutOfRangeChangesNothing) {
  TStatistic s(store_);
  ASSERT_TRUE(s.AddRecord(Item("A")));
  const std::string before = ReadFileBytes(store_);
  TStatItem item = Item("untouched");
  for (int index : {-1, 1, 1000}) {
    EXPECT_FALSE(s.ReadRecord(index, item));
    EXPECT_EQ(s.LastError(), seBadIndex);
    EXPECT_FALSE(s.DeleteRecord(index));
    EXPECT_EQ(s.LastError(), seBadIndex);
  }
  EXPECT_EQ(item.FIO, "untouched");
  EXPECT_EQ(ReadFileBytes(store_), before);
  EXPECT_EQ(s.Count(), 1);
}

TEST_F(StatisticTest, DeleteKeepsOrderAndDropsTheBytes) {
  TStatistic s(store_);
  for (const char* fio : {"First", "Second", "Third"}) ASSERT_TRUE(s.AddRecord(Item(fio)));
  const std::string first = s.Records()[0];
  ASSERT_TRUE(s.DeleteRecord(0));
  EXPECT_EQ(Names(s), (std::vector<std::string>{"Second", "Third"}));
  ZipReader reader;
  ASSERT_EQ(reader.Open(store_), ZipResult::Ok);
  EXPECT_EQ(reader.Find(first), nullptr);
  EXPECT_EQ(reader.Entries().size(), 3u);
  EXPECT_EQ(ReadFileBytes(store_).find("First"), std::string::npos);
  s.Clear();
  EXPECT_EQ(s.Count(), 0);
  TStatistic again(store_);
  EXPECT_EQ(again.Count(), 0);
}

TEST_F(StatisticTest, ChangesWorkOnTheIndexInTheFile) {
  // Two programs hold the store open; each change sees the other's.
  TStatistic viewer(store_), tester(store_);
  ASSERT_TRUE(viewer.AddRecord(Item("A")));
  ASSERT_TRUE(viewer.AddRecord(Item("B")));
  ASSERT_TRUE(tester.AddRecord(Item("C")));  // tester opened before A and B
  EXPECT_EQ(tester.Count(), 3);
  EXPECT_EQ(Names(viewer), (std::vector<std::string>{"A", "B", "C"}));
  // The viewer's list says index 1 is B. The tester deletes A meanwhile; the
  // viewer's deletion of index 1 must still take B, not C.
  ASSERT_EQ(viewer.Count(), 3);
  ASSERT_TRUE(tester.DeleteRecord(0));
  ASSERT_TRUE(viewer.DeleteRecord(1));
  EXPECT_EQ(Names(tester), (std::vector<std::string>{"C"}));
  // A record deleted by someone else meanwhile: nothing more to do.
  TStatistic late(store_);
  ASSERT_TRUE(tester.DeleteRecord(0));
  EXPECT_TRUE(late.DeleteRecord(0));
  EXPECT_EQ(late.Count(), 0);
}

TEST_F(StatisticTest, DamagedStoresAreMovedAsideNeverDeleted) {
  std::string goodStore;
  {
    TStatistic s(store_);
    ASSERT_TRUE(s.AddRecord(Item("X")));
  }
  goodStore = ReadFileBytes(store_);
  struct Case {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string(5000, '\x5A')},
      {"empty file", ""},
      // Cut inside the first archive written: no complete directory left.
      {"truncated", goodStore.substr(0, 40)},
      {"archive without index",
       [&] {
         const std::string path = (dir_ / "noindex").string();
         ZipWriter w;
         EXPECT_EQ(w.Begin(path), ZipResult::Ok);
         EXPECT_EQ(w.Add("AAAAAAAA.STT", "x", "GreyOtterMoss", 6), ZipResult::Ok);
         EXPECT_EQ(w.Commit(""), ZipResult::Ok);
         return ReadFileBytes(path);
       }()},
      {"other password",
       [&] {
         const std::string path = (dir_ / "otherpw").string();
         ZipWriter w;
         EXPECT_EQ(w.Begin(path), ZipResult::Ok);
         EXPECT_EQ(w.Add("index.dat", "AAAAAAAA.STT\r\n", "NotOurs", 6), ZipResult::Ok);
         EXPECT_EQ(w.Commit(""), ZipResult::Ok);
         return ReadFileBytes(path);
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& f : fs::directory_iterator(dir_.path()))
      if (f.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(f.path());
    WriteFileBytes(store_, c.bytes);
    // Asking how it looks changes nothing.
    EXPECT_EQ(StatisticStoreState(store_), StoreState::Damaged);
    EXPECT_EQ(ReadFileBytes(store_), c.bytes);
    TStatistic s(store_);
    EXPECT_EQ(s.Count(), 0);
    ASSERT_FALSE(s.MovedAsideTo().empty());
    EXPECT_EQ(ReadFileBytes(s.MovedAsideTo()), c.bytes);
    EXPECT_NE(s.MovedAsideTo().find("Statistic.dat.damaged-"), std::string::npos);
    ASSERT_TRUE(s.AddRecord(Item("New")));
    TStatistic again(store_);
    EXPECT_EQ(Names(again), std::vector<std::string>{"New"});
    EXPECT_EQ(StatisticStoreState(store_), StoreState::Ok);
  }
  EXPECT_EQ(StatisticStoreState((dir_ / "none").string()), StoreState::Missing);
}

TEST_F(StatisticTest, DamagedStoreFoundWhileAddingKeepsTheNewRecord) {
  TStatistic s(store_);
  WriteFileBytes(store_, "replaced meanwhile by something else");
  ASSERT_TRUE(s.AddRecord(Item("Kept")));
  ASSERT_FALSE(s.MovedAsideTo().empty());
  EXPECT_EQ(ReadFileBytes(s.MovedAsideTo()), "replaced meanwhile by something else");
  EXPECT_EQ(Names(s), std::vector<std::string>{"Kept"});
}

TEST_F(StatisticTest, AddingAppendsWithoutRewritingAndSurvivesTornTails) {
  TStatistic s(store_);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.AddRecord(Item("R" + std::to_string(i), 3000)));
  const std::string before = ReadFileBytes(store_);
  ASSERT_TRUE(s.AddRecord(Item("R5", 3000)));
  const std::string after = ReadFileBytes(store_);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.compare(0, before.size(), before), 0) << "stored bytes were rewritten";

  // An append cut off at every length: readers take the last complete
  // directory; the next addition cuts the torn tail and keeps everything.
  ASSERT_TRUE(s.AddRecord(Item("R6", 3000)));
  const std::string withSeven = ReadFileBytes(store_);
  const std::string torn = withSeven.substr(after.size());
  for (std::size_t cut = 1; cut < torn.size(); cut += 97) {
    SCOPED_TRACE(cut);
    WriteFileBytes(store_, after + torn.substr(0, cut));
    TStatistic reader(store_);
    EXPECT_TRUE(reader.MovedAsideTo().empty());
    // The torn tail is cut, with the whole file kept aside first.
    EXPECT_EQ(ReadFileBytes(reader.KeptCopy()), after + torn.substr(0, cut));
    EXPECT_EQ(fs::file_size(store_), after.size());
    ASSERT_EQ(reader.Count(), 6);
    EXPECT_EQ(reader.ReadAllRecords().back().FIO, "R5");
    EXPECT_EQ(reader.LastError(), seNone);
  }
  TStatistic writer(store_);
  ASSERT_TRUE(writer.AddRecord(Item("R7")));
  const std::vector<std::string> expected{"R0", "R1", "R2", "R3", "R4", "R5", "R7"};
  EXPECT_EQ(Names(writer), expected);
  EXPECT_EQ(ReadFileBytes(store_).compare(0, after.size(), after), 0);
}

TEST_F(StatisticTest, FullDiskLosesNothing) {
  TStatistic s(store_);
  for (const char* fio : {"A", "B"}) ASSERT_TRUE(s.AddRecord(Item(fio)));
  for (std::uint64_t allowed : {0u, 10u, 100u, 1000u}) {
    SCOPED_TRACE(allowed);
    SetWriteFailureAfter(allowed);
    TStatItem lost = Item("Lost");
    // Incompressible, so that the record alone exceeds every budget.
    lost.LogOfTest.clear();
    for (int i = 0; i < 3000; ++i) lost.LogOfTest += static_cast<char>(1 + Rng().Below(255));
    EXPECT_FALSE(s.AddRecord(lost));
    EXPECT_EQ(s.LastError(), seReadWrite);
    EXPECT_FALSE(s.DeleteRecord(0));
    SetWriteFailureAfter(std::nullopt);
    TStatistic again(store_);
    EXPECT_EQ(Names(again), (std::vector<std::string>{"A", "B"}));
    // What the refused addition wrote was cut off at once: nothing is left
    // for the next open to repair, and no copy of the store is set aside.
    EXPECT_TRUE(again.KeptCopy().empty());
    EXPECT_TRUE(DamagedCopies(dir_.path()).empty());
  }
  ASSERT_TRUE(s.AddRecord(Item("C")));
  EXPECT_EQ(Names(s), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(StatisticTest, IndexNamingAMissingRecordReadsEmpty) {
  ZipWriter w;
  ASSERT_EQ(w.Begin(store_), ZipResult::Ok);
  ASSERT_EQ(w.Add("index.dat", "\r\nAAAAAAAA.STT\r\nBBBBBBBB.STT\r\nCCCCCCCC.STT\r\n",
                  "GreyOtterMoss", 6),
            ZipResult::Ok);
  ASSERT_EQ(w.Add("BBBBBBBB.STT", std::string("B") + '\0', "GreyOtterMoss", 6), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  TStatistic s(store_);
  ASSERT_EQ(s.Count(), 3);  // the empty line is not a record
  TStatItem item;
  EXPECT_FALSE(s.ReadRecord(0, item));
  EXPECT_EQ(s.LastError(), seReadWrite);
  EXPECT_TRUE(s.ReadRecord(1, item));
  EXPECT_EQ(item.FIO, "B");
  EXPECT_FALSE(item.OtherComputer);  // missing ProgID reads as empty, as is ours
  const auto all = s.ReadAllRecords();
  EXPECT_EQ(s.LastError(), seReadWrite);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], TStatItem{});
  EXPECT_EQ(all[1].FIO, "B");
  EXPECT_EQ(all[2], TStatItem{});
  ASSERT_EQ(s.Unreadable().size(), 2u);
  EXPECT_EQ(s.Unreadable()[0].first, 0u);
  EXPECT_EQ(s.Unreadable()[1].first, 2u);
  EXPECT_NE(s.Unreadable()[1].second.find("CCCCCCCC.STT"), std::string::npos);
}

TEST_F(StatisticTest, ANewRecordNeverTakesANameTheIndexListsWithoutItsEntry) {
  // The name the seeded random source draws first for a record.
  std::string first;
  {
    TStatistic s(store_);
    Rng().Seed(23);
    ASSERT_TRUE(s.AddRecord(Item("A")));
    ASSERT_EQ(s.Count(), 1);
    first = s.Records().back();
  }
  // A store whose index lists that name, its entry lost, and the name inside
  // a longer line. It is opened and added to as orvnet take does: the list
  // is not split into names for the addition.
  fs::remove(store_);
  {
    ZipWriter w;
    ASSERT_EQ(w.Begin(store_), ZipResult::Ok);
    ASSERT_EQ(w.AddGrowable("index.dat", "X" + first + "\r\n" + first + "\r\n", "GreyOtterMoss", 6),
              ZipResult::Ok);
    ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  }
  TStatistic s(store_);
  Rng().Seed(23);
  ASSERT_TRUE(s.AddRecord(Item("B")));
  ASSERT_EQ(s.Count(), 3);
  const std::string added = s.Records().back();
  EXPECT_NE(added, first);
  EXPECT_EQ(s.Records(), (std::vector<std::string>{"X" + first, first, added}));
  EXPECT_EQ(TStatistic(store_).Records(), s.Records());
  TStatItem item;
  ASSERT_TRUE(s.ReadRecord(2, item));
  EXPECT_EQ(item.FIO, "B");
  // The next one, the list split by now, goes on the same way.
  ASSERT_TRUE(s.AddRecord(Item("C")));
  EXPECT_EQ(TStatistic(store_).Records(), s.Records());
  EXPECT_EQ(Names(s), (std::vector<std::string>{"", "", "B", "C"}));
}

TEST_F(StatisticTest, DeadBytesOfAppendsAreReclaimed) {
  // Appends only; with no slack, by the additions themselves; and by
  // Compact() after each addition, as the programs call it when idle.
  auto grow = [&](std::uint64_t slack, bool compact) {
    std::error_code ec;
    fs::remove(store_, ec);
    SetStatisticCompactionSlack(slack);
    TStatistic s(store_);
    int shrunk = 0;
    for (int i = 0; i < 60; ++i) {
      EXPECT_TRUE(s.AddRecord(Item(std::to_string(i), 500)));
      const auto before = fs::file_size(store_);
      if (compact) {
        EXPECT_TRUE(s.Compact()) << s.LastErrorDetail();
      }
      shrunk += fs::file_size(store_) < before;
    }
    SetStatisticCompactionSlack(256u << 10);
    EXPECT_EQ(Names(s).size(), 60u);
    EXPECT_EQ(Names(s).back(), "59");
    EXPECT_EQ(TStatistic(store_).Count(), 60);
    if (compact) {
      EXPECT_GT(shrunk, 0);
    }
    return fs::file_size(store_);
  };
  const auto appended = grow(8u << 20, false);
  const auto byAdding = grow(0, false);
  const auto byCompact = grow(0, true);
  EXPECT_LT(byAdding * 2, appended);
  EXPECT_LT(byCompact * 2, appended);
}

// Damage inside a store never rolls it back to an older directory and never
// costs a sound record: each case damages a store of four appended records
// (so earlier directories lie in the file) and then lists, deletes, adds.
TEST_F(StatisticTest, DamagedStoresKeepEverySoundRecord) {
  struct Case {
    const char* what;
    // Damages the bytes; `third` is the third record's entry.
    std::function<void(std::string&, const ZipEntryInfo& third)> damage;
    std::vector<std::string> listed;  // FIO as listed, "" for an unreadable record
    bool copyKept;                    // the whole damaged file is kept aside at once
    bool rewriteKeepsCopy = false;    // ... or when a rewrite cannot carry a record
  };
  const Case cases[] = {
      {"third record's local header signature",
       [](std::string& b, const ZipEntryInfo& e) { b[e.LocalHeaderOffset] ^= 0x20; },
       {"A", "B", "", "D"},
       false,
       true},
      {"a data byte of the third record",
       [](std::string& b, const ZipEntryInfo& e) { b[e.LocalHeaderOffset + 30 + 12 + 20] ^= 1; },
       {"A", "B", "", "D"},
       false},
      {"cut inside the last append",
       [](std::string& b, const ZipEntryInfo&) { b.resize(b.size() - 40); },
       {"A", "B", "C"},
       true},
      {"cut in half",
       [](std::string& b, const ZipEntryInfo&) { b.resize(b.size() / 2); },
       {"A", "B"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir_.path())) fs::remove(f.path(), ec);
    std::string third;
    {
      TStatistic s(store_);
      for (const char* fio : {"A", "B", "C", "D"}) ASSERT_TRUE(s.AddRecord(Item(fio, 2000)));
      third = s.Records()[2];
    }
    std::string bytes = ReadFileBytes(store_);
    const std::string original = bytes;
    {
      ZipReader r;
      ASSERT_EQ(r.Open(store_, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
      c.damage(bytes, *r.Find(third));
    }
    WriteFileBytes(store_, bytes);

    TStatistic s(store_);
    EXPECT_TRUE(s.MovedAsideTo().empty());
    EXPECT_EQ(Names(s), c.listed);
    const bool damagedRecord = std::find(c.listed.begin(), c.listed.end(), "") != c.listed.end();
    EXPECT_EQ(s.Unreadable().size(), damagedRecord ? 1u : 0u);
    EXPECT_EQ(s.KeptCopy().empty(), !c.copyKept);
    if (c.copyKept) {
      EXPECT_EQ(ReadFileBytes(s.KeptCopy()), bytes) << "the copy holds the damaged file whole";
      ASSERT_EQ(s.Warnings().size(), 1u);
      EXPECT_NE(s.Warnings()[0].find(s.KeptCopy()), std::string::npos);
    }
    if (damagedRecord) {
      TStatItem item;
      EXPECT_FALSE(s.ReadRecord(2, item));
      EXPECT_EQ(s.LastError(), seReadWrite);
      EXPECT_NE(s.LastErrorDetail().find(third), std::string::npos) << s.LastErrorDetail();
      EXPECT_TRUE(s.ReadRecord(3, item));
      EXPECT_EQ(item.FIO, "D");
    }

    // A rewrite starts from the newest directory, carries every sound record
    // and keeps the damaged one listed (its bytes, or a copy of the file).
    ASSERT_TRUE(s.DeleteRecord(0)) << s.LastErrorDetail();
    std::vector<std::string> left(c.listed.begin() + 1, c.listed.end());
    EXPECT_EQ(Names(s), left);
    if (damagedRecord) {
      EXPECT_EQ(s.Unreadable().size(), 1u);
      // A damaged header cannot be copied: the file was kept whole first. A
      // damaged data byte is carried over as it was.
      EXPECT_EQ(!s.KeptCopy().empty(), c.rewriteKeepsCopy);
      if (c.rewriteKeepsCopy) {
        EXPECT_EQ(ReadFileBytes(s.KeptCopy()), bytes);
      }
    }
    // Compaction due at once: adding rewrites the store, and still succeeds.
    SetStatisticCompactionSlack(0);
    EXPECT_TRUE(s.AddRecord(Item("E"))) << s.LastErrorDetail();
    SetStatisticCompactionSlack(8u << 20);
    left.push_back("E");
    TStatistic again(store_);
    EXPECT_EQ(Names(again), left);
  }
}

// The newest directory itself damaged: the store is moved aside whole, never
// read from an older directory that would lose the newest records.
TEST_F(StatisticTest, DamagedNewestDirectoryIsNeverReplacedByAnOlderOne) {
  {
    TStatistic s(store_);
    for (const char* fio : {"A", "B", "C", "D"}) ASSERT_TRUE(s.AddRecord(Item(fio)));
  }
  std::string bytes = ReadFileBytes(store_);
  ZipReader r;
  ASSERT_EQ(r.Open(store_, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
  bytes[r.DirectoryOffset()] ^= 0x01;  // the first directory record's signature
  WriteFileBytes(store_, bytes);
  ZipReader damaged;
  EXPECT_EQ(damaged.Open(store_, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Damaged);
  EXPECT_NE(damaged.LastDetail().find("bad signature"), std::string::npos) << damaged.LastDetail();

  TStatistic s(store_);
  ASSERT_FALSE(s.MovedAsideTo().empty());
  EXPECT_EQ(ReadFileBytes(s.MovedAsideTo()), bytes);
  EXPECT_EQ(s.Count(), 0);
}

// A full store file becomes a sealed volume and a new store file starts:
// the list runs through the volumes in order, each volume stays a store
// of its own, and names held by a reader from before a sealing still find
// their records.
TEST_F(StatisticTest, FullStoreFileIsSealedIntoVolumes) {
  VolumeLimits limits(3);
  TStatistic s(store_);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(s.AddRecord(Item("R" + std::to_string(i))));
  // R0-R2 and R3-R5 sealed, R6 and R7 in the store file.
  ASSERT_EQ(s.SealedVolumes().size(), 2u);
  EXPECT_EQ(s.SealedVolumes()[1].second, StatisticVolumePath(store_, 2));
  TStatistic viewer(store_);
  ASSERT_EQ(viewer.Count(), 8);
  const std::vector<std::string> keys = viewer.Records();
  for (int i = 0; i < 8; ++i) {
    TStatItem item;
    ASSERT_TRUE(viewer.ReadRecord(i, item)) << viewer.LastErrorDetail();
    EXPECT_EQ(item.FIO, "R" + std::to_string(i));
  }
  EXPECT_EQ(keys[0].substr(0, 7), "000001/");
  EXPECT_EQ(keys[7].find('/'), std::string::npos);
  {
    // Each file is a store of the documented layout by itself: its index
    // and its records.
    ZipReader first;
    ASSERT_EQ(first.Open(StatisticVolumePath(store_, 1)), ZipResult::Ok);
    std::string index, record;
    ASSERT_EQ(first.Extract(*first.Find("index.dat"), "GreyOtterMoss", index), ZipResult::Ok);
    const std::vector<std::string> names = DecodeStatIndex(index);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(first.Entries().size(), 4u);
    ASSERT_EQ(first.Extract(*first.Find(names[0]), "GreyOtterMoss", record), ZipResult::Ok);
    TStatItem r0;
    DecodeStatRecord(record, r0);
    EXPECT_EQ(r0.FIO, "R0");
    ZipReader reader;
    ASSERT_EQ(reader.Open(store_), ZipResult::Ok);
    EXPECT_EQ(reader.Entries().size(), 3u);
  }

  // Two more: R8 fills the store file, R9 seals it (R6-R8 become volume 3).
  ASSERT_TRUE(s.AddRecord(Item("R8")));
  ASSERT_TRUE(s.AddRecord(Item("R9")));
  ASSERT_EQ(s.SealedVolumes().size(), 3u);
  TStatItem moved;
  ASSERT_TRUE(viewer.ReadRecordByName(keys[6], moved)) << viewer.LastErrorDetail();
  EXPECT_EQ(moved.FIO, "R6");
  ASSERT_TRUE(viewer.DeleteRecords({keys[0], keys[4], keys[6]})) << viewer.LastErrorDetail();
  TStatistic fresh(store_);
  EXPECT_EQ(Names(fresh), (std::vector<std::string>{"R1", "R2", "R3", "R5", "R7", "R8", "R9"}));

  // A volume whose records are all deleted goes.
  ASSERT_TRUE(fresh.DeleteRecords({fresh.Records()[0], fresh.Records()[1]}));
  EXPECT_FALSE(fs::exists(StatisticVolumePath(store_, 1)));
  EXPECT_EQ(Names(fresh), (std::vector<std::string>{"R3", "R5", "R7", "R8", "R9"}));
  ASSERT_TRUE(fresh.DeleteRecord(4));
  EXPECT_EQ(Names(fresh), (std::vector<std::string>{"R3", "R5", "R7", "R8"}));
  EXPECT_TRUE(DamagedCopies(dir_.path()).empty());

  fresh.Clear();
  EXPECT_EQ(fresh.Count(), 0);
  EXPECT_FALSE(fs::exists(StatisticVolumeFolder(store_)));
  EXPECT_EQ(TStatistic(store_).Count(), 0);
}

// Sealing renames the store file into the volumes and then writes a new
// one: cut short between the two, the records are in the volume and in
// no other place, and the next addition makes the store file. A sealed
// volume that is damaged costs only its own records.
TEST_F(StatisticTest, SealingCutShortAndDamagedVolumesLoseNothingElse) {
  VolumeLimits limits(2);
  {
    TStatistic s(store_);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.AddRecord(Item("R" + std::to_string(i))));
  }
  fs::rename(store_, StatisticVolumePath(store_, 2));
  EXPECT_EQ(StatisticStoreState(store_), StoreState::Ok);
  {
    TStatistic s(store_);
    EXPECT_EQ(Names(s), (std::vector<std::string>{"R0", "R1", "R2", "R3"}));
    ASSERT_TRUE(s.AddRecord(Item("R4")));
    EXPECT_EQ(Names(s), (std::vector<std::string>{"R0", "R1", "R2", "R3", "R4"}));
  }
  WriteFileBytes(StatisticVolumePath(store_, 1), "not a store at all");
  TStatistic s(store_);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"R2", "R3", "R4"}));
  ASSERT_FALSE(s.Warnings().empty());
  EXPECT_NE(s.Warnings().back().find("000001.dat"), std::string::npos) << s.Warnings().back();
  // Left as it is for whoever looks at it, and adding goes on.
  EXPECT_EQ(ReadFileBytes(StatisticVolumePath(store_, 1)), "not a store at all");
  ASSERT_TRUE(s.AddRecord(Item("R5")));
  EXPECT_EQ(Names(s), (std::vector<std::string>{"R2", "R3", "R4", "R5"}));
}

// The container's end record counts entries in 16 bits. A store of an
// earlier version that reached that limit (65,534 records and its index)
// takes new records: it is sealed as it stands, unchanged, and nothing is
// copied aside. Then the store grows past 70,000 records and lists and
// deletes them.
TEST_F(StatisticTest, StoresPastTheArchiveEntryLimit) {
  WriteStoreFile(store_, 0, 65534);
  const std::string full = ReadFileBytes(store_);
  TStatistic s(store_);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.AddRecord(Item("new" + std::to_string(i)))) << i;
  EXPECT_TRUE(s.KeptCopy().empty());
  EXPECT_TRUE(DamagedCopies(dir_.path()).empty());
  EXPECT_EQ(ReadFileBytes(StatisticVolumePath(store_, 1)), full);
  ASSERT_EQ(s.Count(), 65537);
  TStatItem item;
  ASSERT_TRUE(s.ReadRecord(65533, item));
  EXPECT_EQ(item.FIO, "R65533");
  ASSERT_TRUE(s.ReadRecord(65536, item));
  EXPECT_EQ(item.FIO, "new2");

  // Past 70,000: volumes 2 to 5 of 1,125 records each, then the store
  // file's three and one more.
  for (unsigned v = 2; v <= 5; ++v)
    WriteStoreFile(StatisticVolumePath(store_, v), 65534 + 1125 * static_cast<int>(v - 2), 1125);
  // The store file's records come after every sealed volume's.
  ASSERT_TRUE(s.AddRecord(Item("last")));
  TStatistic all(store_);
  std::size_t seen = 0;
  bool inOrder = true;
  ASSERT_TRUE(all.ForEachRecord([&](std::size_t i, const TStatItem& r) {
    const std::string expected = i < 70034   ? "R" + std::to_string(i)
                                 : i < 70037 ? "new" + std::to_string(i - 70034)
                                             : "last";
    inOrder = inOrder && i == seen && r.FIO == expected;
    ++seen;
    return true;
  }));
  EXPECT_EQ(seen, 70038u);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(all.LastError(), seNone) << all.LastErrorDetail();
  const std::vector<std::string> keys = all.Records();
  ASSERT_TRUE(all.DeleteRecords({keys[0], keys[68000], keys[70037]})) << all.LastErrorDetail();
  TStatistic after(store_);
  ASSERT_EQ(after.Count(), 70035);
  ASSERT_TRUE(after.ReadRecord(0, item));
  EXPECT_EQ(item.FIO, "R1");
  ASSERT_TRUE(after.ReadRecord(67998, item));
  EXPECT_EQ(item.FIO, "R67999");
  ASSERT_TRUE(after.ReadRecord(67999, item));
  EXPECT_EQ(item.FIO, "R68001");
  ASSERT_TRUE(after.ReadRecord(70034, item));
  EXPECT_EQ(item.FIO, "new2");

  // The viewer's list and its text export hold every record.
  TStatTable table(after);
  ASSERT_TRUE(table.Load()) << table.LastError();
  ASSERT_EQ(table.RowCount(), 70035);
  std::vector<int> rows(70035);
  for (int r = 0; r < 70035; ++r) rows[static_cast<std::size_t>(r)] = r;
  TStatFields fields;
  fields.Columns[0] = true;
  std::string error;
  const fs::path exported = dir_ / "export.txt";
  ASSERT_TRUE(ExportStatText(exported, table, rows, fields, StatColumnCaptions("Группа"), error))
      << error;
  const std::string text = ReadFileBytes(exported);
  EXPECT_NE(text.find("R69999\r\n"), std::string::npos);
  EXPECT_NE(text.find("new2\r\n"), std::string::npos);
  EXPECT_EQ(text.find("last\r\n"), std::string::npos);
  EXPECT_EQ(text.find("R0\r\n"), std::string::npos);
}

TEST(StatisticCodec, DecodesShortAndLongRecords) {
  struct Case {
    std::string bytes;
    std::string fio, log, progID;
  } cases[] = {
      {"", "", "", ""},
      {"Name", "Name", "", ""},
      {std::string("N\0\0\0\0\0\0\0\0\0L\0P\0", 14), "N", "L", "P"},
      {std::string("N\0\0\0\0\0\0\0\0\0L\0P\0extra\0", 20), "N", "L", "P"},
      {std::string("N\0\0\0\0\0\0\0\0\0L\0P", 13), "N", "L", "P"},
  };
  for (const auto& c : cases) {
    TStatItem item = Item("old");
    EXPECT_EQ(DecodeStatRecord(c.bytes, item), c.progID);
    EXPECT_EQ(item.FIO, c.fio);
    EXPECT_EQ(item.LogOfTest, c.log);
    EXPECT_EQ(item.Mark, "");
  }
}

TEST(StatisticCodec, IndexLinesEndAtAnyLineBreak) {
  using Names = std::vector<std::string>;
  const std::pair<std::string, Names> cases[] = {
      {"", {}},
      {"\r\n\r\n", {}},
      {"AAAAAAAA.STT\r\nBBBBBBBB.STT\r\n", {"AAAAAAAA.STT", "BBBBBBBB.STT"}},
      {"A\nB", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"\r\nA\r\r\n\nB\n\r", {"A", "B"}},
  };
  for (const auto& [text, names] : cases) {
    EXPECT_EQ(DecodeStatIndex(text), names);
    EXPECT_EQ(DecodeStatIndex(EncodeStatIndex(names)), names);
  }
}

// --- Several processes ---

// Runs `body` in a child process; returns its pid.
template <class F>
pid_t Spawn(F body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

TEST_F(StatisticTest, TwoProcessesAddingAtOnceKeepEveryRecord) {
  // With the default volumes, and with volumes of seven records, so that
  // both processes seal store files again and again.
  for (const std::size_t volume : {std::size_t{0}, std::size_t{7}}) {
    SCOPED_TRACE(volume);
    const std::string store = (dir_ / ("Statistic" + std::to_string(volume) + ".dat")).string();
    { TStatistic create(store); }
    auto adder = [&](const std::string& prefix) {
      return [&, prefix] {
        Rng().Seed(std::hash<std::string>()(prefix) ^ static_cast<std::uint64_t>(getpid()));
        SetStatisticVolumeLimits(volume, 0);
        TStatistic s(store);
        for (int i = 0; i < 200; ++i)
          if (!s.AddRecord(Item(prefix + std::to_string(i), 300))) return 1;
        return 0;
      };
    };
    const pid_t a = Spawn(adder("a")), b = Spawn(adder("b"));
    for (pid_t pid : {a, b}) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TStatistic s(store);
    const auto names = Names(s);
    EXPECT_EQ(s.LastError(), seNone);
    ASSERT_EQ(names.size(), 400u);
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 400u);
    EXPECT_TRUE(unique.count("a199") && unique.count("b0"));
    // Each process's records in the order it added them.
    std::vector<std::string> ofA;
    for (const auto& n : names)
      if (n[0] == 'a') ofA.push_back(n);
    for (std::size_t i = 0; i < ofA.size(); ++i) EXPECT_EQ(ofA[i], "a" + std::to_string(i));
    if (volume) {
      EXPECT_GE(s.SealedVolumes().size(), 400u / volume - 1);
    }
  }
}

// A long-lived store object keeps the directory and index of its last
// addition. Whatever another process did to the file between two additions
// must be noticed: each case adds "A", lets a child process change the
// store, adds "B" and reads the store afresh.
TEST_F(StatisticTest, KeptDirectoryNoticesChangesOfOtherProcesses) {
  // A store of one other record, "W", exactly as long as the store of "A"
  // alone: rewritten in place over it, only the modification time differs.
  const auto sameSizeStore = [&](std::uintmax_t size) {
    const std::string other = (dir_ / "other.dat").string();
    for (std::size_t log = 0; log < 2000; ++log) {
      std::error_code ec;
      fs::remove(other, ec);
      TStatistic w(other);
      if (!w.AddRecord(Item("W", log))) break;
      if (fs::file_size(other) == size) return ReadFileBytes(other);
    }
    ADD_FAILURE() << "no store of " << size << " bytes";
    return std::string();
  };
  struct Case {
    const char* what;
    std::function<void()> change;  // run in a child process
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"adds a record",
       [&] {
         TStatistic other(store_);
         other.AddRecord(Item("Other"));
       },
       {"A", "Other", "B"}},
      {"deletes a record (a rewrite: another inode)",
       [&] {
         TStatistic other(store_);
         other.DeleteRecord(0);
       },
       {"B"}},
      {"adds and deletes (the same size again, another inode)",
       [&] {
         TStatistic other(store_);
         other.AddRecord(Item("Other"));
         other.DeleteRecord(1);
       },
       {"A", "B"}},
      {"rewrites it in place at the same size",
       [&] {
         const std::string bytes = sameSizeStore(fs::file_size(store_));
         WriteFileBytes(store_, bytes);
         const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
         utimensat(AT_FDCWD, store_.c_str(), times, 0);
       },
       {"W", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(store_, ec);
    TStatistic s(store_);
    ASSERT_TRUE(s.AddRecord(Item("A")));
    const pid_t child = Spawn([&] {
      Rng().Seed(static_cast<std::uint64_t>(getpid()));
      c.change();
      return 0;
    });
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(s.AddRecord(Item("B"))) << s.LastErrorDetail();
    EXPECT_EQ(s.Count(), static_cast<int>(c.expected.size()));
    TStatistic fresh(store_);
    EXPECT_EQ(Names(fresh), c.expected);
    EXPECT_EQ(fresh.LastError(), seNone) << fresh.LastErrorDetail();
    EXPECT_TRUE(fresh.KeptCopy().empty());
  }
}

// A writer killed at any point of an addition, a sealing included (the
// second run seals a store file every four records), never costs a record
// it reported stored and never stores one twice.
TEST_F(StatisticTest, KilledWriterLosesNoFinishedRecord) {
  for (const std::size_t volume : {std::size_t{0}, std::size_t{4}}) {
    SCOPED_TRACE(volume);
    const std::string store = (dir_ / ("Statistic" + std::to_string(volume) + ".dat")).string();
    KillWriters(store, volume);
  }
}

void StatisticTest::KillWriters(const std::string& store, std::size_t volume) {
  constexpr int kRounds = 40;
  std::set<std::string> finished;
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = Spawn([&] {
      close(fds[0]);
      Rng().Seed(static_cast<std::uint64_t>(round) * 7919 + 1);
      SetStatisticVolumeLimits(volume, 0);
      TStatistic s(store);
      for (int i = 0;; ++i) {
        const std::string fio = std::to_string(round) + "-" + std::to_string(i);
        // Large logs make the writes long enough for the kill to land in them.
        if (!s.AddRecord(Item(fio, 20000 + 1000 * (i % 7)))) return 1;
        const std::string line = fio + "\n";
        if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
      }
    });
    close(fds[1]);
    // Kill after a varying number of finished adds: the child is then
    // somewhere inside its next one.
    const int reports = 1 + (round * 5) % 9;
    std::string buffer;
    int seen = 0;
    char c;
    while (seen < reports && read(fds[0], &c, 1) == 1) {
      if (c == '\n') {
        finished.insert(buffer);
        buffer.clear();
        ++seen;
      } else {
        buffer += c;
      }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Reports written just before the kill still count as finished.
    while (read(fds[0], &c, 1) == 1) {
      if (c == '\n') {
        finished.insert(buffer);
        buffer.clear();
      } else {
        buffer += c;
      }
    }
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child failed in round " << round;
  }
  TStatistic s(store);
  EXPECT_TRUE(s.MovedAsideTo().empty());
  const auto all = s.ReadAllRecords();
  EXPECT_EQ(s.LastError(), seNone);
  std::set<std::string> stored;
  for (const auto& item : all) stored.insert(item.FIO);
  for (const auto& fio : finished) EXPECT_TRUE(stored.count(fio)) << fio << " was lost";
  EXPECT_EQ(stored.size(), all.size()) << "a record was stored twice";
  EXPECT_GE(finished.size(), static_cast<std::size_t>(kRounds));
  if (volume) {
    EXPECT_GE(s.SealedVolumes().size(), finished.size() / volume - 1);
  }
}

}  // namespace
}  // namespace orv
