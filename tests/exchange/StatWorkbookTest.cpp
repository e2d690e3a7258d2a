// The spreadsheet export of the viewer's rows, read back from the .xlsx
// (unzipped by Info-ZIP's unzip): texts, widths, the header's fill and
// borders, text cells only.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "exchange/StatWorkbook.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

// One entry of the archive, as unzip extracts it.
std::string Entry(const fs::path& xlsx, const std::string& name) {
  // Builds a shell command for unzip -p, which writes the named entry's bytes to stdout. Stderr is
  // thrown away, so a missing archive or entry yields an empty string.
  const std::string command = "unzip -p '" + xlsx.string() + "' '" + name + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buf[4096];
  // Reads in 4096-byte chunks until fread returns 0, appending exactly the n bytes each read
  // returned.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// Collects every match of pattern. When the pattern has a capture group, only the first group is
// kept, so callers pick what to extract by placing parentheses.
std::vector<std::string> All(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
    found.push_back(it->size() > 1 ? (*it)[1].str() : it->str());
  return found;
}

// First name="..." value found by regex search in element, or empty when there is none.
std::string Attr(const std::string& element, const std::string& name) {
  const auto v = All(element, name + "=\"([^\"]*)\"");
  return v.empty() ? std::string() : v[0];
}

// The workbook as the checks need it: each cell's text and style, the
// column widths, and per style its fill colour and its border sides.
struct Sheet {
  // One inner vector per <row>, holding cell texts resolved through sharedStrings.xml and still
  // XML-escaped.
  std::vector<std::vector<std::string>> rows;  // texts
  // Parallel to rows: each cell's s attribute, or 0 when the cell has none.
  std::vector<std::vector<int>> styles;
  // One entry per column covered by a <col> element, in file order.
  std::vector<double> widths;
  // Indexed by cellXfs position, which is the value a cell's s attribute refers to.
  std::vector<std::string> fills;    // per cell style: the fill's fgColor rgb, or ""
  std::vector<std::string> borders;  // per cell style: the border element
  // Set when any <f> element appears in the sheet.
  bool formulas = false;
  // Set when any non-blank cell has a t attribute other than "s".
  bool nonText = false;
};

// Reads the sheet's cells and widths first, then resolves each cellXfs entry in styles.xml to its
// fill and border.
Sheet Read(const fs::path& xlsx) {
  Sheet s;
  const std::string sheet = Entry(xlsx, "xl/worksheets/sheet1.xml");
  // A missing sheet fails the test, but parsing still runs on the empty text.
  EXPECT_NE(sheet, "");
  const std::vector<std::string> strings =
      All(Entry(xlsx, "xl/sharedStrings.xml"), "<si><t[^>]*>([^<]*)</t></si>");
  // Checks both the bare <f> and the <f> with attributes.
  s.formulas = sheet.find("<f>") != std::string::npos || sheet.find("<f ") != std::string::npos;
  // min and max are an inclusive range, so min=2 max=4 pushes the same width three times.
  for (const std::string& col : All(sheet, "<col [^>]*>"))
    for (int i = std::stoi(Attr(col, "min")); i <= std::stoi(Attr(col, "max")); ++i)
      s.widths.push_back(std::stod(Attr(col, "width")));
  // Non-greedy so each match stops at its own </row>. ECMAScript '.' does not cross line breaks,
  // so each row must sit on one line.
  for (const std::string& row : All(sheet, "<row [^>]*>(.*?)</row>")) {
    auto& texts = s.rows.emplace_back();
    auto& styles = s.styles.emplace_back();
    // The first alternative catches self-closing blank cells, the second catches cells with
    // content.
    for (const std::string& cell : All(row, "<c [^>]*/>|<c [^>]*>.*?</c>")) {
      // Attributes are read from the opening tag alone, not from the nested elements.
      const std::string start = cell.substr(0, cell.find('>') + 1);
      if (start.ends_with("/>")) {
        texts.push_back("");  // a blank cell: only its borders
      } else {
        if (Attr(start, "t") != "s") s.nonText = true;
        const auto v = All(cell, "<v>([0-9]+)</v>");
        // A cell without a numeric <v> gets index strings.size(). Like any other out-of-range
        // index, it turns into "?" below.
        const std::size_t k = v.empty() ? strings.size() : std::stoul(v[0]);
        texts.push_back(k < strings.size() ? strings[k] : "?");
      }
      // Blank cells carry a style too, so their borders are checked along with the others.
      styles.push_back(Attr(cell, "s").empty() ? 0 : std::stoi(Attr(cell, "s")));
    }
  }
  const std::string styles = Entry(xlsx, "xl/styles.xml");
  // Document order gives the fillId and borderId positions. The patterns only match bare <fill>
  // and <border> tags.
  const auto fills = All(styles, "<fill>(.*?)</fill>");
  const auto borders = All(styles, "<border>(.*?)</border>");
  // Only cellXfs is used, not cellStyleXfs, because cell s attributes index cellXfs. .at(0) throws
  // if the section is absent.
  const auto xfs = All(All(styles, "<cellXfs[^>]*>(.*?)</cellXfs>").at(0), "<xf [^>]*>");
  for (const std::string& xf : xfs) {
    const std::size_t fill = std::stoul(Attr(xf, "fillId"));
    const std::size_t border = std::stoul(Attr(xf, "borderId"));
    // The first rgb in the fill, or empty when the fill has none. An out-of-range fillId gives
    // "?".
    s.fills.push_back(fill < fills.size() ? Attr(fills[fill], "rgb") : "?");
    s.borders.push_back(border < borders.size() ? borders[border] : "?");
  }
  return s;
}

bool Thick(const std::string& border, const std::string& side) {
  // Matches only when style="thick" is written directly after the side's tag name.
  return border.find("<" + side + " style=\"thick\"") != std::string::npos;
}

class StatWorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed keeps whatever is drawn from Rng the same on every run.
    Rng().Seed(5);
    // Records go into the store file through their own writer, and they must be there before
    // table_.Load reads them.
    TStatistic writer(store_);
    writer.ProgID = ".ours";
    TStatItem a;
    a.FIO = "=1+2";  // a name a spreadsheet would take for a formula
    a.OtherInf = "007";
    // Holds &, < and >, which must be escaped in the sheet XML and come back as &amp;, &lt; and
    // &gt;.
    a.TestName = "Физика & химия <1>"_w;
    a.Mark = "400";
    a.BonusSys = "500";
    a.Interrupt = "Нет"_w;
    ASSERT_TRUE(writer.AddRecord(a));
    TStatItem b;
    b.FIO = "Петров Пётр"_w;
    b.Mark = "12.5";
    b.Interrupt = "Да"_w;
    ASSERT_TRUE(writer.AddRecord(b));
    // Loads the two records in order: row 0 is a, row 1 is b.
    ASSERT_TRUE(table_.Load());
  }
  TempDir dir_;
  // Members initialise in declaration order, so dir_ exists before store_ names a file in it.
  // store_object_ and table_ are built after their source in the same way.
  std::string store_ = (dir_ / "Statistic.dat").string();
  TStatistic store_object_{store_};
  TStatTable table_{store_object_};
  std::array<std::string, kStatColumns> captions_ = StatColumnCaptions("Класс"_w);
};

TEST(StatSheetColumnWidthTest, CutToAWholeNumberAtMostFifty) {
  // Results are truncated and capped at 50. For example, 277 gives 49, while 278 and 400 both give
  // 50, and 0 and 5 both give 0.
  const std::pair<int, int> cases[] = {{200, 36}, {120, 21}, {150, 27}, {105, 18},
                                       {90, 16},  {76, 13},  {0, 0},    {5, 0},
                                       {277, 49}, {278, 50}, {400, 50}};
  for (const auto& [pixels, width] : cases)
    EXPECT_EQ(StatSheetColumnWidth(pixels), width) << pixels;
}

TEST_F(StatWorkbookTest, CellsWidthsFillAndBorders) {
  struct Case {
    const char* what;
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<std::vector<std::string>> cells;  // UTF-8
    std::vector<int> widths;
  };
  const Case cases[] = {
      {"every column",
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       {0, 1},
       {{"ФИО", "Класс", "Название теста", "Дата проведения", "Длительность", "Макс. оценка",
         "Оценка", "Прерван", "Сетевая идентификация"},
        {"=1+2", "007", "Физика &amp; химия &lt;1&gt;", "", "", "500", "400", "Нет", ""},
        {"Петров Пётр", "", "", "", "", "", "12.5", "Да", ""}},
       {36, 21, 27, 18, 16, 13, 13, 13, 27}},
      {"two columns, rows in the order given",
       {6, 0},
       {1, 0},
       {{"ФИО", "Оценка"}, {"Петров Пётр", "12.5"}, {"=1+2", "400"}},
       {36, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStatFields fields;
    for (int k : c.columns) fields.Columns[k] = true;
    // Log is not one of the Columns, so turning it on must not add a column.
    fields.Log = true;  // never written to a sheet
    const fs::path file = dir_ / "export.xlsx";
    std::string error;
    std::vector<int> seen;
    ASSERT_TRUE(ExportStatWorkbook(file, table_, c.rows, fields, captions_, error, [&](int p) {
      seen.push_back(p);
    })) << error;
    // With two rows the callback reports 0 at the start, 50 after the first row and 100 at the
    // end.
    EXPECT_EQ(seen, (std::vector<int>{0, 50, 100}));
    const Sheet s = Read(file);
    EXPECT_FALSE(s.formulas);
    EXPECT_FALSE(s.nonText);
    // Empty cells are there too, blank, so the borders run unbroken.
    EXPECT_EQ(s.rows, c.cells);
    ASSERT_EQ(s.widths.size(), c.widths.size());
    for (std::size_t k = 0; k < c.widths.size(); ++k)  // stored with the cell padding
      EXPECT_EQ(std::floor(s.widths[k]), c.widths[k]) << k;
    // Both cases have a header row plus the two requested rows.
    ASSERT_EQ(s.styles.size(), 3u);
    for (std::size_t r = 0; r < s.styles.size(); ++r)
      for (int style : s.styles[r]) {
        SCOPED_TRACE(testing::Message() << "row " << r + 1 << " style " << style);
        ASSERT_LT(static_cast<std::size_t>(style), s.fills.size());
        const std::string& border = s.borders[static_cast<std::size_t>(style)];
        EXPECT_TRUE(Thick(border, "left"));
        EXPECT_TRUE(Thick(border, "right"));
        // Only the header gets a thick bottom border and the grey fill. Data rows have no fill
        // colour.
        EXPECT_EQ(Thick(border, "bottom"), r == 0);
        EXPECT_EQ(s.fills[static_cast<std::size_t>(style)], r == 0 ? "FFC0C0C0" : "");
      }
  }
}

TEST_F(StatWorkbookTest, ProgressMovesOncePerPercent) {
  std::vector<int> rows;  // a row may be given more than once
  // 400 entries alternating 0 and 1, so each percent covers four rows.
  for (int i = 0; i < 400; ++i) rows.push_back(i % 2);
  std::vector<int> seen;
  std::string error;
  ASSERT_TRUE(ExportStatWorkbook(dir_ / "e.xlsx", table_, rows, TStatFields{}, captions_, error,
                                 [&](int p) { seen.push_back(p); }));
  // Each percent from 0 to 100 is reported exactly once, in order, which makes 101 calls.
  ASSERT_EQ(seen.size(), 101u);
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], static_cast<int>(k));
}

TEST_F(StatWorkbookTest, NoFieldCheckedWritesNoHeaderAndNoBorders) {
  const fs::path file = dir_ / "empty.xlsx";
  std::string error;
  // An empty TStatFields checks no column.
  ASSERT_TRUE(ExportStatWorkbook(file, table_, {0, 1}, TStatFields{}, captions_, error)) << error;
  const Sheet s = Read(file);
  EXPECT_TRUE(s.rows.empty());
  EXPECT_TRUE(s.widths.empty());
  // No style written may carry the thick left border used around exported cells.
  for (const std::string& border : s.borders) EXPECT_FALSE(Thick(border, "left"));
}

TEST_F(StatWorkbookTest, FailedExportLeavesTheTargetAsItWas) {
  const fs::path file = dir_ / "old.xlsx";
  WriteFileBytes(file, "old content");
  TStatFields fields;
  fields.Columns[0] = true;
  std::string error;
  // Arms the injected write failure, and the next call disarms it so later exports write normally.
  SetWriteFailureAfter(100);
  EXPECT_FALSE(ExportStatWorkbook(file, table_, {0, 1}, fields, captions_, error));
  SetWriteFailureAfter(std::nullopt);
  EXPECT_FALSE(error.empty());
  // The old bytes survive the failed write, so the export does not write into the target in place.
  EXPECT_EQ(ReadFileBytes(file), "old content");

  EXPECT_FALSE(ExportStatWorkbook(dir_ / "no such folder" / "e.xlsx", table_, {0}, fields,
                                  captions_, error));
  // The reported error is the system message for ENOENT.
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()).message());
  // Row 2 is past the two loaded records. The export fails and the target keeps its old bytes.
  EXPECT_FALSE(ExportStatWorkbook(file, table_, {2}, fields, captions_, error));
  EXPECT_EQ(ReadFileBytes(file), "old content");
}

}  // namespace
}  // namespace orv
