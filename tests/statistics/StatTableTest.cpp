// The viewer's table of records: loading, sorting, rows paired with their
// records through deletions, damaged records, and the summary of marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/ZipArchive.h"
#include "statistics/StatTable.h"
#include "statistics/StatisticTexts.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::TempDir;

// Default arguments are named constants: clang 14 cannot take a "..."_w
// literal there.
constexpr std::string_view kNo = "Нет"_w;
constexpr std::string_view kPhysics = "Физика"_w;

TStatItem Item(std::string_view fio, std::string_view mark = "400",
               std::string_view maximum = "500", std::string_view interrupt = kNo,
               std::string_view test = kPhysics) {
  TStatItem item;
  item.FIO = fio;
  item.OtherInf = "10 А"_w;
  item.TestName = test;
  item.DateOfTest = "12.12.2026 10:15:00";
  item.TimeOfTest = "3 мин 5 сек"_w;
  item.BonusSys = maximum;
  item.Mark = mark;
  item.Interrupt = interrupt;
  item.HostName = std::string(texts::kLocalHostName);
  item.LogOfTest = "10:15:00 log of " + std::string(fio) + "\r\n";
  return item;
}

class StatTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Rng().Seed(7); }
  // A store holding these records, written by this installation.
  void Fill(const std::vector<TStatItem>& items) {
    TStatistic writer(store_);
    writer.ProgID = kOurs;
    for (const auto& item : items) ASSERT_TRUE(writer.AddRecord(item));
  }
  std::vector<std::string> Column(const TStatTable& table, int column) {
    std::vector<std::string> cells;
    for (int r = 0; r < table.RowCount(); ++r) cells.push_back(table.Row(r).Cells[column]);
    return cells;
  }
  std::vector<std::string> StoredNames() {
    TStatistic fresh(store_);
    fresh.ProgID = kOurs;
    std::vector<std::string> fio;
    for (const auto& item : fresh.ReadAllRecords()) fio.push_back(item.FIO);
    return fio;
  }
  static constexpr const char* kOurs = ".ourprog";
  TempDir dir_;
  std::string store_ = (dir_ / "Statistic.dat").string();
};

TEST_F(StatTableTest, LoadsCellsInRecordOrderWithProgress) {
  std::vector<TStatItem> items;
  for (int i = 0; i < 7; ++i) items.push_back(Item("N" + std::to_string(i)));
  Fill(items);
  TStatistic store(store_);
  store.ProgID = kOurs;
  TStatTable table(store);
  std::vector<int> seen;
  ASSERT_TRUE(table.Load([&](int p) { seen.push_back(p); }));
  ASSERT_EQ(table.RowCount(), 7);
  for (int r = 0; r < 7; ++r) {
    const TStatRow& row = table.Row(r);
    EXPECT_EQ(row.EntryName, store.Records()[r]);
    const TStatItem& item = items[r];
    EXPECT_EQ(row.Cells,
              (std::array<std::string, kStatColumns>{
                  item.FIO, item.OtherInf, item.TestName, item.DateOfTest, item.TimeOfTest,
                  item.BonusSys, item.Mark, item.Interrupt, item.HostName}));
    EXPECT_TRUE(row.Readable);
    EXPECT_FALSE(row.OtherComputer);
  }
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());  // each once
}

TEST_F(StatTableTest, SortIgnoresLetterCaseAndIsStable) {
  // Names in both alphabets and cases; "иванов" and "ИВАНОВ" compare equal,
  // as do the Latin pair, so their order shows stability. Ё sorts with Е.
  Fill({Item("иванов"_w, "1"), Item("Борисов"_w, "2"), Item("ИВАНОВ"_w, "3"), Item("smith", "4"),
        Item("Адамов"_w, "5"), Item("SMITH", "6"), Item("ёлкин"_w, "7"), Item("Жуков"_w, "8"),
        Item("Брагин"_w, "9")});
  TStatistic store(store_);
  TStatTable table(store);
  ASSERT_TRUE(table.Load());

  struct Case {
    int column;
    bool increasing;
    std::vector<std::string> marks;  // column 6, which tells the records apart
  };
  const Case cases[] = {
      // Латиница first (lower codes), then А Б Б Ё(=Е) Ж И И; ties in record order.
      {0, true, {"4", "6", "5", "2", "9", "7", "8", "1", "3"}},
      // Decreasing negates the comparison; ties still keep the current order.
      {0, false, {"1", "3", "8", "7", "9", "2", "5", "4", "6"}},
      // Column out of range reads as 0.
      {-1, true, {"4", "6", "5", "2", "9", "7", "8", "1", "3"}},
      {9, true, {"4", "6", "5", "2", "9", "7", "8", "1", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " increasing " << c.increasing);
    // Start from record order each time: stability is judged against it.
    ASSERT_TRUE(table.Load());
    table.Sort(c.column, c.increasing);
    EXPECT_EQ(table.SortColumn(), 0);
    EXPECT_EQ(table.SortIncreasing(), c.increasing);
    EXPECT_EQ(Column(table, 6), c.marks);
  }

  // Stability across clicks: sorted by mark decreasing, then by name, the
  // equal names stand in the order the previous sort left them.
  table.Sort(6, false);
  EXPECT_EQ(table.SortColumn(), 6);
  EXPECT_EQ(Column(table, 6),
            (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2", "1"}));
  table.Sort(0, true);
  EXPECT_EQ(Column(table, 6),
            (std::vector<std::string>{"6", "4", "5", "2", "9", "7", "8", "3", "1"}));

  // The order the viewer opens in (and the tools export and print in): the
  // first column increasing, any other decreasing, out of range as the first.
  for (const auto& [stored, column, increasing] :
       {std::tuple{0, 0, true}, {6, 6, false}, {42, 0, true}, {-1, 0, true}}) {
    table.SortAsAtStartUp(stored);
    EXPECT_EQ(table.SortColumn(), column) << stored;
    EXPECT_EQ(table.SortIncreasing(), increasing) << stored;
  }
}

// Marks, maximum marks, durations and dates sort by their values, not as
// texts ("100" before "50" would be wrong); a cell that holds no value of its
// column comes after every value, by its text.
TEST_F(StatTableTest, MarksDurationsAndDatesSortByValue) {
  struct Row {
    const char* fio;  // tells the rows apart
    const char* mark;
    const char* maximum;
    std::string_view duration;
    const char* date;
  };
  const Row rows[] = {
      {"a", "100", "1000", "2 мин 5 сек"_w, "02.01.2027 09:00:00"},
      {"b", "50", "500", "0", "11.12.2026 23:59:59"},
      {"c", "9", "90", "10 мин 0 сек"_w, "12.12.2026 08:00:00"},
      {"d", "-", "x", "45 сек"_w, "31.01.2026 10:00:00"},
      {"e", "1000", "50", "0 мин 59 сек"_w, "12.12.2026 10:00:00"},
  };
  std::vector<TStatItem> items;
  for (const Row& r : rows) {
    TStatItem item = Item(r.fio, r.mark, r.maximum);
    item.TimeOfTest = std::string(r.duration);
    item.DateOfTest = r.date;
    items.push_back(item);
  }
  Fill(items);
  TStatistic store(store_);
  TStatTable table(store);
  struct Case {
    int column;
    bool increasing;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {6, true, {"c", "b", "a", "e", "d"}}, {6, false, {"d", "e", "a", "b", "c"}},
      {5, true, {"e", "c", "b", "a", "d"}}, {4, true, {"b", "d", "e", "a", "c"}},
      {3, true, {"d", "b", "c", "e", "a"}}, {3, false, {"a", "e", "c", "b", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " increasing " << c.increasing);
    ASSERT_TRUE(table.Load());
    table.Sort(c.column, c.increasing);
    EXPECT_EQ(Column(table, 0), c.names);
  }
}

// Deleting rows, whatever the sort order, deletes exactly their records, and
// every row left still shows and reads its own record.
TEST_F(StatTableTest, DeletedRowsTakeTheirRecordsAndTheRestStayPaired) {
  struct Case {
    const char* what;
    int column;
    bool increasing;
    std::vector<std::string> deleted;  // by name
  };
  const Case cases[] = {
      {"records 1 and 3, sorted by name decreasing", 0, false, {"B", "D"}},
      {"records 1 and 3, in record order", -1, true, {"B", "D"}},
      {"the first and the last row", 0, true, {"A", "E"}},
      {"the middle row", 0, false, {"C"}},
      {"every row", 0, true, {"A", "B", "C", "D", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(store_);
    Fill({Item("A"), Item("B"), Item("C"), Item("D"), Item("E")});
    TStatistic store(store_);
    store.ProgID = kOurs;
    TStatTable table(store);
    ASSERT_TRUE(table.Load());
    if (c.column >= 0) table.Sort(c.column, c.increasing);
    std::vector<int> rows;
    for (int r = 0; r < table.RowCount(); ++r)
      if (std::count(c.deleted.begin(), c.deleted.end(), table.Row(r).Cells[0])) rows.push_back(r);
    std::reverse(rows.begin(), rows.end());  // any order
    rows.push_back(rows.front());            // and a repeat
    const std::vector<std::string> before = Column(table, 0);
    ASSERT_TRUE(table.DeleteRows(rows)) << table.LastError();

    std::vector<std::string> left = before;
    std::erase_if(left, [&](const std::string& n) {
      return std::count(c.deleted.begin(), c.deleted.end(), n) > 0;
    });
    EXPECT_EQ(Column(table, 0), left);  // display order kept
    for (int r = 0; r < table.RowCount(); ++r) {
      std::string log;
      ASSERT_TRUE(table.ReadLog(r, log)) << table.LastError();
      EXPECT_EQ(log, "10:15:00 log of " + table.Row(r).Cells[0] + "\r\n");
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(StoredNames(), left);
  }
}

TEST_F(StatTableTest, DeletingKeepsRecordsAnotherProgramAddedMeanwhile) {
  Fill({Item("A"), Item("B"), Item("C")});
  TStatistic store(store_);
  store.ProgID = kOurs;
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  {
    TStatistic tester(store_);  // the local tester, running meanwhile
    tester.ProgID = kOurs;
    ASSERT_TRUE(tester.AddRecord(Item("X")));
    ASSERT_TRUE(tester.AddRecord(Item("Y")));
  }
  ASSERT_TRUE(table.DeleteRows({1}));
  EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"A", "C", "X", "Y"}));
  std::string log;
  ASSERT_TRUE(table.ReadLog(1, log));
  EXPECT_EQ(log, "10:15:00 log of C\r\n");

  // Another program deleted a row's record meanwhile: deleting it again is
  // no fault, and reading its log fails instead of showing another one's.
  {
    TStatistic other(store_);
    ASSERT_TRUE(other.DeleteRecordByName(table.Row(0).EntryName));
  }
  EXPECT_FALSE(table.ReadLog(0, log));
  EXPECT_EQ(log, "");
  ASSERT_TRUE(table.DeleteRows({0}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"C", "X", "Y"}));
}

TEST_F(StatTableTest, RowsOutOfRangeDeleteNothing) {
  Fill({Item("A"), Item("B")});
  TStatistic store(store_);
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  for (const std::vector<int>& rows : {std::vector<int>{0, 2}, std::vector<int>{-1, 1}}) {
    EXPECT_FALSE(table.DeleteRows(rows));
    EXPECT_FALSE(table.LastError().empty());
    EXPECT_EQ(table.RowCount(), 2);
  }
  EXPECT_TRUE(table.DeleteRows({}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"A", "B"}));
  std::string log;
  EXPECT_FALSE(table.ReadLog(2, log));
}

TEST_F(StatTableTest, DamagedAndForeignRecords) {
  // The index names three records: the first has no entry, the second was
  // written by another installation, the third by this one.
  ZipWriter w;
  ASSERT_EQ(w.Begin(store_), ZipResult::Ok);
  ASSERT_EQ(w.Add("index.dat", "AAAAAAAA.STT\r\nBBBBBBBB.STT\r\nCCCCCCCC.STT\r\n",
                  kStatisticPassword, kStatisticPackLevel),
            ZipResult::Ok);
  ASSERT_EQ(w.Add("BBBBBBBB.STT", EncodeStatRecord(Item("B"), ".another"), kStatisticPassword,
                  kStatisticPackLevel),
            ZipResult::Ok);
  ASSERT_EQ(w.Add("CCCCCCCC.STT", EncodeStatRecord(Item("C"), kOurs), kStatisticPassword,
                  kStatisticPackLevel),
            ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);

  TStatistic store(store_);
  store.ProgID = kOurs;
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  ASSERT_EQ(table.RowCount(), 3);
  EXPECT_FALSE(table.Row(0).Readable);
  EXPECT_EQ(table.Row(0).EntryName, "AAAAAAAA.STT");
  EXPECT_EQ(table.Row(0).Cells, (std::array<std::string, kStatColumns>{}));
  EXPECT_TRUE(table.Row(1).Readable);
  EXPECT_TRUE(table.Row(1).OtherComputer);
  EXPECT_FALSE(table.Row(2).OtherComputer);

  std::string log;
  EXPECT_FALSE(table.ReadLog(0, log));
  EXPECT_EQ(log, "");
  ASSERT_TRUE(table.ReadLog(1, log));
  EXPECT_EQ(log, std::string(texts::kOtherComputerWarning) + "\r\n10:15:00 log of B\r\n");
  ASSERT_TRUE(table.ReadLog(2, log));
  EXPECT_EQ(log, "10:15:00 log of C\r\n");

  // A damaged row sorts as empty text and can be deleted.
  table.Sort(0, false);
  EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"C", "B", ""}));
  ASSERT_TRUE(table.DeleteRows({2}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"B", "C"}));
}

// A store that cannot be read is reported and left as it is.
TEST_F(StatTableTest, UnreadableStoreIsReportedAndLeftAlone) {
  Fill({Item("A")});
  TStatistic store(store_);
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  std::filesystem::remove(store_);
  EXPECT_FALSE(table.Load());
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_FALSE(table.LastError().empty());
  EXPECT_FALSE(std::filesystem::exists(store_));  // no empty store made in its place

  test::WriteFileBytes(store_, "not an archive");
  EXPECT_FALSE(table.Load());
  EXPECT_FALSE(table.LastError().empty());
  EXPECT_EQ(test::ReadFileBytes(store_), "not an archive");
}

TEST_F(StatTableTest, ClearKeepsOnlyRecordsAddedMeanwhile) {
  Fill({Item("A"), Item("B")});
  TStatistic store(store_);
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  ASSERT_TRUE(table.Clear());
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{});

  Fill({Item("C")});
  ASSERT_TRUE(table.Load());
  Fill({Item("D")});  // by another program, after the list was filled
  ASSERT_TRUE(table.Clear());
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"D"});
}

TEST_F(StatTableTest, SummaryOfMarks) {
  Fill({
      Item("a", "0"),                                            // share 0: first bin
      Item("b", "50"),                                           // exactly 0.1: second bin
      Item("c", "475", "500", "Да"_w),                           // 0.95: last bin
      Item("d", "500", "500", texts::kInterruptConnectionLost),  // 1.0: last bin
      Item("e", "10", "0"),                                      // no maximum: not scored
      Item("f", "10", "много"_w),                                // maximum not a number
      Item("g", "", "500", "Да"_w),                              // no mark: not scored
      Item("h", "3", "5", "Нет"_w, "Химия"_w),                   // 0.6, another test
  });
  TStatistic store(store_);
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  std::vector<int> all(static_cast<std::size_t>(table.RowCount()));
  for (int r = 0; r < table.RowCount(); ++r) all[static_cast<std::size_t>(r)] = r;

  const TStatSummary s = Summarize(table, all);
  EXPECT_EQ(s.Attempts, 8);
  EXPECT_EQ(s.Interrupted, 3);
  EXPECT_EQ(s.Scored, 5);
  EXPECT_DOUBLE_EQ(s.MeanShare, (0 + 0.1 + 0.95 + 1.0 + 0.6) / 5);
  EXPECT_DOUBLE_EQ(s.MedianShare, 0.6);
  EXPECT_EQ(s.Histogram, (std::array<int, 10>{1, 1, 0, 0, 0, 0, 1, 0, 0, 2}));

  const TStatSummary physics = Summarize(table, all, std::string("Физика"_w));
  EXPECT_EQ(physics.Attempts, 7);
  EXPECT_EQ(physics.Scored, 4);
  EXPECT_DOUBLE_EQ(physics.MedianShare, (0.1 + 0.95) / 2);  // an even count
  EXPECT_EQ(physics.Histogram, (std::array<int, 10>{1, 1, 0, 0, 0, 0, 0, 0, 0, 2}));

  // Only the rows given: the display order does not matter.
  table.Sort(0, false);  // h g f e d c b a
  const TStatSummary two = Summarize(table, {6, 7});
  EXPECT_EQ(two.Attempts, 2);
  EXPECT_DOUBLE_EQ(two.MeanShare, 0.05);
  EXPECT_EQ(Summarize(table, {}, std::string("Нет такого"_w)).Attempts, 0);
  EXPECT_EQ(Summarize(table, {}).MeanShare, 0);
}

TEST(MarkShareTest, NumbersOnly) {
  EXPECT_EQ(MarkShare("250", "500"), 0.5);
  EXPECT_EQ(MarkShare(" 250 ", "500"), 0.5);
  EXPECT_EQ(MarkShare("12.5", "50"), 0.25);
  EXPECT_EQ(MarkShare("1", "0"), std::nullopt);
  EXPECT_EQ(MarkShare("1", "-5"), std::nullopt);
  EXPECT_EQ(MarkShare("1", "5x"), std::nullopt);
  EXPECT_EQ(MarkShare("", "5"), std::nullopt);
  EXPECT_EQ(MarkShare("inf", "5"), std::nullopt);
}

TEST(StatColumnCaptionsTest, SecondIsTheLoginFieldLabel) {
  const auto captions = StatColumnCaptions("Класс"_w);
  EXPECT_EQ(captions[0], "ФИО"_w);
  EXPECT_EQ(captions[1], "Класс"_w);
  EXPECT_EQ(captions[5], "Макс. оценка"_w);
  EXPECT_EQ(captions[8], "Сетевая идентификация"_w);
}

}  // namespace
}  // namespace orv
