// The text export of the viewer's rows, byte for byte, and what a failed
// export leaves behind.

#include <gtest/gtest.h>

#include <filesystem>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "statistics/StatExport.h"
#include "statistics/StatisticTexts.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

// Builds a record with every field fixed except the name and the log. The expected texts below
// therefore differ between rows only in those two. The log is stored as given, with or without a
// final line end.
TStatItem Item(std::string_view fio, std::string_view log) {
  TStatItem item;
  item.FIO = fio;
  item.OtherInf = "10 А"_w;
  item.TestName = "Физика"_w;
  item.DateOfTest = "12.12.2026 10:15:00";
  item.TimeOfTest = "3 мин 5 сек"_w;
  item.BonusSys = "500";
  item.Mark = "400";
  item.Interrupt = "Нет"_w;
  item.HostName = "LocalHost (127.0.0.1)";
  item.LogOfTest = log;
  return item;
}

// Turns a list of column indexes into the export's field choice, with 0 the name, 6 the mark and 7
// the interruption flag, as the expected texts show; any column not listed stays unchecked.
TStatFields Fields(std::initializer_list<int> columns, bool log) {
  TStatFields f;
  for (int c : columns) f.Columns[c] = true;
  f.Log = log;
  return f;
}

class StatExportTest : public ::testing::Test {
 protected:
  // Writes three records, the middle one under another program identity. Loaded in record order,
  // the rows are 0 Иванов, 1 Петров and 2 Сидоров, and read as ".ours" only Петров's log carries
  // the other-computer warning.
  void SetUp() override {
    Rng().Seed(3);
    TStatistic writer(store_);
    writer.ProgID = ".ours";
    ASSERT_TRUE(writer.AddRecord(
        Item("Иванов Иван"_w, "10:15:00 Начало тестирования\r\n10:16:00 Ответ верный\r\n"_w)));
    writer.ProgID = ".theirs";  // another installation's record
    ASSERT_TRUE(writer.AddRecord(Item("Петров"_w, "10:20:00 Начало тестирования\r\n"_w)));
    // A log whose last line is not ended.
    writer.ProgID = ".ours";
    ASSERT_TRUE(writer.AddRecord(Item("Сидоров"_w, "10:30:00 Прервано"_w)));
  }
  TempDir dir_;
  std::string store_ = (dir_ / "Statistic.dat").string();
  // The second caption comes from the label passed here, which is why the exported lines read
  // "Класс:".
  std::array<std::string, kStatColumns> captions_ = StatColumnCaptions("Класс"_w);
};

TEST_F(StatExportTest, LayoutByteForByte) {
  TStatistic store(store_);
  store.ProgID = ".ours";
  // Loading under ".ours" is what marks the ".theirs" row as foreign, so its log block starts with
  // the warning line.
  TStatTable table(store);
  ASSERT_TRUE(table.Load());

  struct Case {
    const char* what;
    std::vector<int> rows;
    TStatFields fields;
    std::string expected;
  };
  const Case cases[] = {
      {"every field and the log, rows in the order given",
       {1, 0},
       Fields({0, 1, 2, 3, 4, 5, 6, 7, 8}, true),
       std::string("ФИО: Петров\r\n"
                   "Класс: 10 А\r\n"
                   "Название теста: Физика\r\n"
                   "Дата проведения: 12.12.2026 10:15:00\r\n"
                   "Длительность: 3 мин 5 сек\r\n"
                   "Макс. оценка: 500\r\n"
                   "Оценка: 400\r\n"
                   "Прерван: Нет\r\n"
                   "Сетевая идентификация: LocalHost (127.0.0.1)\r\n"
                   "------------------------- ЖУРНАЛ ----------------------------\r\n"
                   "ВНИМАНИЕ! Тест проводился не на этом компьютере.\r\n"
                   "10:20:00 Начало тестирования\r\n"
                   "----------------------КОНЕЦ ЖУРНАЛА -------------------------\r\n"
                   "\r\n"
                   "\r\n"
                   "\r\n"
                   "ФИО: Иванов Иван\r\n"
                   "Класс: 10 А\r\n"
                   "Название теста: Физика\r\n"
                   "Дата проведения: 12.12.2026 10:15:00\r\n"
                   "Длительность: 3 мин 5 сек\r\n"
                   "Макс. оценка: 500\r\n"
                   "Оценка: 400\r\n"
                   "Прерван: Нет\r\n"
                   "Сетевая идентификация: LocalHost (127.0.0.1)\r\n"
                   "------------------------- ЖУРНАЛ ----------------------------\r\n"
                   "10:15:00 Начало тестирования\r\n"
                   "10:16:00 Ответ верный\r\n"
                   "----------------------КОНЕЦ ЖУРНАЛА -------------------------\r\n"
                   "\r\n"
                   "\r\n"
                   "\r\n"_w)},
      {"no field checked: one empty line per row", {0, 1, 2}, Fields({}, false), "\r\n\r\n\r\n"},
      {"some fields, no log",
       {2},
       Fields({0, 6}, false),
       std::string("ФИО: Сидоров\r\nОценка: 400\r\n\r\n"_w)},
      {"the log alone, its unfinished last line ended",
       {2},
       Fields({}, true),
       std::string("------------------------- ЖУРНАЛ ----------------------------\r\n"
                   "10:30:00 Прервано\r\n"
                   "----------------------КОНЕЦ ЖУРНАЛА -------------------------\r\n"
                   "\r\n\r\n\r\n"_w)},
      {"no rows: an empty file", {}, Fields({0}, true), ""},
  };
  // Each case writes over the same file, so the bytes read back belong to that case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "export.txt";
    std::string error;
    std::vector<int> seen;
    ASSERT_TRUE(ExportStatText(file, table, c.rows, c.fields, captions_, error, [&](int p) {
      seen.push_back(p);
    })) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFileBytes(file), c.expected);
    // With at most three rows each row moves the percentage, so there is one progress call per
    // row. The last call is 100 whenever there are rows, and none is made for an empty list.
    EXPECT_EQ(seen.size(), c.rows.size());
    if (!seen.empty()) {
      EXPECT_EQ(seen.back(), 100);
    }
  }
}

TEST_F(StatExportTest, ProgressMovesOncePerPercent) {
  TStatistic store(store_);
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  std::vector<int> rows;  // a row may be given more than once
  // Rows 0, 1 and 2 are repeated a hundred times, since the export follows the index list given
  // rather than distinct records.
  for (int i = 0; i < 300; ++i) rows.push_back(i % 3);
  std::vector<int> seen;
  std::string error;
  ASSERT_TRUE(ExportStatText(dir_ / "e.txt", table, rows, Fields({0}, false), captions_, error,
                             [&](int p) { seen.push_back(p); }));
  // With 300 rows the percentage climbs by a third per row, so each value from 0 to 100 is reached
  // once and reported once: 101 calls, not 300.
  ASSERT_EQ(seen.size(), 101u);  // 0 (after the first row of 300) to 100
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], static_cast<int>(k));
}

TEST_F(StatExportTest, DamagedRecordExportsEmptyCellsAndLog) {
  TStatistic store(store_);
  store.ProgID = ".ours";
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  // Deleted by another program after the list was filled: the row stays
  // listed, and its log can no longer be read.
  {
    TStatistic other(store_);
    // The cells were read at load time, so the exported interruption field still shows "Нет". Only
    // the log, read during the export, comes out empty between its markers, and the export still
    // reports success.
    ASSERT_TRUE(other.DeleteRecordByName(table.Row(0).EntryName));
  }
  std::string error;
  ASSERT_TRUE(ExportStatText(dir_ / "e.txt", table, {0}, Fields({7}, true), captions_, error));
  EXPECT_EQ(ReadFileBytes(dir_ / "e.txt"),
            std::string("Прерван: Нет\r\n"
                        "------------------------- ЖУРНАЛ ----------------------------\r\n"
                        "----------------------КОНЕЦ ЖУРНАЛА -------------------------\r\n"
                        "\r\n\r\n\r\n"_w));
}

TEST_F(StatExportTest, FailedExportLeavesTheTargetAsItWas) {
  TStatistic store(store_);
  TStatTable table(store);
  ASSERT_TRUE(table.Load());
  const fs::path file = dir_ / "old.txt";
  // Existing content that each failing export below must leave unchanged.
  WriteFileBytes(file, "old content");
  std::string error;

  SetWriteFailureAfter(10);  // the disk fills up during the export
  EXPECT_FALSE(ExportStatText(file, table, {0, 1, 2}, Fields({0, 1, 2}, true), captions_, error));
  // Cleared at once, so that the following exports fail only for their own reasons.
  SetWriteFailureAfter(std::nullopt);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(file), "old content");

  EXPECT_FALSE(ExportStatText(dir_ / "no such folder" / "e.txt", table, {0}, Fields({0}, false),
                              captions_, error));
  // The error text is replaced, not appended to: after the earlier failure it now equals exactly
  // the system message for a missing path.
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()).message());

  // Row 3 is past the three loaded rows, so the export fails and the old file keeps its content.
  EXPECT_FALSE(ExportStatText(file, table, {0, 3}, Fields({0}, false), captions_, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(file), "old content");

  // Nothing but the store, its lock and the old file: no temporary file stays behind.
  std::vector<std::string> names;
  // The folder holds only the store, its lock file and the old file, so the failed exports left no
  // temporary or partial file beside the target.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".Statistic.dat.lock", "Statistic.dat", "old.txt"}));
}

}  // namespace
}  // namespace orv
