#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "XlsFixture.h"
#include "exchange/ExcelForm.h"
#include "exchange/XlsReader.h"
#include "model/Cp1251.h"
#include "support/CraftedWorkbooks.h"
#include "support/TempDir.h"

namespace orv::exchange {
namespace {

using test::TempDir;
using test::WriteFileBytes;
using test::XlsCell;
using test::XlsWorkbook;
using ::testing::HasSubstr;

std::string W(std::string_view utf8) {
  return Utf8ToCp1251(utf8);
}

const std::vector<XlsCell> kCells = {
    {2, 0, std::string("Тест из xls")},
    {3, 0, std::string("строка1\nстрока2")},
    {7, 0, std::string("+")},
    {7, 1, std::string("Вопрос?")},
    {7, 2, std::string("с несколькими вариантами")},
    {7, 3, 60},
    {7, 4, 3.0},
    {7, 5, std::string("p.jpg")},
    {7, 8, std::string("растягивание")},
    {7, 12, std::string("столбец M не читается")},
    {8, 0, std::string("-")},
    {8, 1, std::string("Ответ")},
    {8, 4, -2},
    {8, 11, std::string("да")},
    {9, 0, std::string("-")},
    {9, 1, 2.5},
    {9, 4, 4},
};

TEST(XlsReader, ReadsTheFirstSheetOfALegacyWorkbook) {
  TempDir dir;
  // The extension does not decide the kind: the content does.
  WriteFileBytes(dir / "book.XLSX", XlsWorkbook(kCells));
  TSheetCells cells;
  TExchangeReport report;
  ASSERT_TRUE(ReadXlsSheet(dir / "book.XLSX", cells, report)) << Cp1251ToUtf8(report.Text());
  EXPECT_EQ(cells.Cell(8, 3), "60");
  EXPECT_EQ(cells.Cell(8, 4), "3");  // a whole double
  EXPECT_EQ(cells.Cell(10, 1), "2.5");
  EXPECT_EQ(cells.Cell(9, 4), "-2");

  TExchangeTest test;
  ASSERT_TRUE(ReadExcelTest(dir / "book.XLSX", test, report)) << Cp1251ToUtf8(report.Text());
  EXPECT_EQ(test.Title, W("Тест из xls"));
  EXPECT_EQ(test.Comment, W("строка1/nстрока2"));
  ASSERT_EQ(test.Questions.size(), 1u);
  const TExchangeQuestion& q = test.Questions[0];
  EXPECT_EQ(q.Line, 8);
  EXPECT_EQ(q.Text, W("Вопрос?"));
  EXPECT_EQ(q.QuestType, qtMultiple);
  EXPECT_EQ(q.TimeLimit.Value, 60);
  EXPECT_EQ(q.Priority.Value, 3);
  EXPECT_EQ(q.Attach.Path, "p.jpg");
  EXPECT_EQ(q.Attach.ShownType, 1);
  ASSERT_EQ(q.Answers.size(), 2u);
  EXPECT_EQ(q.Answers[0].Text, W("Ответ"));
  EXPECT_EQ(q.Answers[0].Prior.Value, -2);
  EXPECT_TRUE(q.Answers[0].Attach.ShowInPopup);
  EXPECT_EQ(q.Answers[1].Text, "2.5");
  EXPECT_EQ(q.Answers[1].Prior.Value, 4);
  EXPECT_EQ(q.Answers[1].Line, 10);
}

TEST(XlsReader, DamagedLegacyWorkbooksGiveAClearError) {
  const std::string good = XlsWorkbook(kCells);
  std::string badFat = good;
  badFat[512 + 8] = '\x7F';  // the stream's first sector points far outside the file
  std::string noStream = good;
  noStream[512 * 2 + 128] = 'X';  // "Workbook" renamed
  // freexl reads past its buffer for a directory entry whose name is
  // longer than an entry holds: refused before it is called.
  std::string longName = good;
  longName[512 * 2 + 128 * 2 + 65] = '\xFF';
  std::string dirLoop = good;
  dirLoop[512 + 4] = '\x01';  // the directory's sector chain points at itself
  // ... and copies a shared string longer than its record.
  std::string longString = good;
  const std::size_t sst = good.find(std::string("\xFC\x00", 2), 512 * 3);
  ASSERT_NE(sst, std::string::npos);
  longString[sst + 4 + 8] = longString[sst + 4 + 9] = '\xFF';
  // ... and allocates a sheet by the dimensions it declares.
  std::string huge = good;
  const std::size_t dimension = good.find(std::string("\x00\x02\x0E\x00", 4), 512 * 3);
  ASSERT_NE(dimension, std::string::npos);
  huge[dimension + 4 + 6] = '\x10';  // rows up to 0x10xxxxxx
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"sheet larger than the format", huge, "размеры листа больше"},
      {"shared string longer than its record", longString, "таблица строк книги повреждена"},
      {"directory entry name too long", longName, "запись каталога файла повреждена"},
      {"directory chain loops", dirLoop, "каталог файла поврежден"},
      {"truncated in the directory", good.substr(0, 1024), "каталог файла поврежден"},
      {"truncated in the stream", good.substr(0, 2048), "поток книги поврежден"},
      {"header only", good.substr(0, 512), "сектор таблицы FAT вне файла"},
      {"broken sector chain", badFat, "поток книги поврежден"},
      {"no workbook stream", noStream, "в файле нет книги"},
      // A chain that names the same sectors again and again: taken as it
      // stands, 64 KB make a FAT of 60 MB (2 MB of them, 2 GB).
      {"DIFAT chain naming sectors again", test::crafted::DifatChainXls(64 << 10),
       "цепочка секторов DIFAT повреждена"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "b.xls", c.bytes);
    TExchangeTest test;
    TExchangeReport report;
    EXPECT_FALSE(ReadExcelTest(dir / "b.xls", test, report));
    EXPECT_THAT(Cp1251ToUtf8(report.Text()), HasSubstr(".xls не читается"));
    EXPECT_THAT(Cp1251ToUtf8(report.Text()), HasSubstr(c.error));
  }
}

// The legacy reader has a memory limit of its own: a sheet whose dimensions
// are the largest the format allows would make freexl allocate a cell for
// each of its 16 million places (256 MB for a file of 4 KB); it is refused
// with the memory it would take instead of taking it.
TEST(XlsReader, TheReaderStaysWithinItsMemoryLimit) {
  std::string largest = XlsWorkbook(kCells);
  const std::size_t dimension = largest.find(std::string("\x00\x02\x0E\x00", 4), 512 * 3);
  ASSERT_NE(dimension, std::string::npos);
  const std::string rows("\x00\x00\x01\x00", 4);  // 65536 rows, the format's most
  largest.replace(dimension + 4 + 4, 4, rows);
  largest[dimension + 4 + 10] = '\x00';  // 256 columns
  largest[dimension + 4 + 11] = '\x01';
  TempDir dir;
  WriteFileBytes(dir / "b.xls", largest);
  TExchangeTest test;
  TExchangeReport report;
  EXPECT_FALSE(ReadExcelTest(dir / "b.xls", test, report));
  EXPECT_THAT(Cp1251ToUtf8(report.Text()), HasSubstr("МБ памяти"));
}

}  // namespace
}  // namespace orv::exchange
