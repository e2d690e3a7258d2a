// The printed layouts as PDF files, read back with poppler's tools: the
// table's header on top of every page and no row cut at a page's end, the
// list's lines and logs continuing from page to page, and the cell widths.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <filesystem>

#include "StatisticFixture.h"
#include "model/Cp1251.h"
#include "statistic/StatPrint.h"
#include "statistics/StatTable.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page (pdftotext -layout).
QStringList PagesOf(const fs::path& pdf) {
  QStringList pages = RunTool(QStringLiteral("pdftotext"),
                              {QStringLiteral("-layout"), QString::fromStdString(pdf.string()),
                               QStringLiteral("-")})
                          .split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.pop_back();
  return pages;
}

// Each page rendered at 40 dots per inch.
std::vector<QImage> ImagesOf(const fs::path& pdf, const fs::path& folder) {
  RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"),
                                       QStringLiteral("-png"), QString::fromStdString(pdf.string()),
                                       QString::fromStdString((folder / "page").string())});
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<QImage> images;
  for (const auto& f : files) images.emplace_back(QString::fromStdString(f.string()));
  return images;
}

// True when the band of rows [from, to) of the picture is white.
bool BlankBand(const QImage& image, int from, int to) {
  for (int y = from; y < to; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 200) return false;
  return true;
}

class StatPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
      GTEST_SKIP() << "poppler-utils (pdftotext, pdftoppm) is not installed";
  }
  // `count` records "Участник 001" ..., with a log of `logLines` lines each.
  void Fill(int count, int logLines) {
    std::vector<TStatItem> items;
    for (int i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%03d", i);
      TStatItem item = test::StatRecord("Участник " + std::string(name), "Физика", "250");
      item.LogOfTest.clear();
      for (int l = 1; l <= logLines; ++l)
        item.LogOfTest += Utf8ToCp1251("10:00:" + std::to_string(l) + " Ответ " + name + "." +
                                       std::to_string(l) + "\r\n");
      items.push_back(item);
    }
    home_.Add(items);
    store_ = std::make_unique<TStatistic>(home_.StoreFile());
    store_->ProgID = ReadProgID(home_.OptionsFile());
    table_ = std::make_unique<TStatTable>(*store_);
    ASSERT_TRUE(table_->Load());
  }
  TStatPrintJob Job(const TStatFields& fields) {
    std::vector<int> rows(static_cast<std::size_t>(table_->RowCount()));
    for (int r = 0; r < table_->RowCount(); ++r) rows[static_cast<std::size_t>(r)] = r;
    return MakeStatPrintJob(*table_, rows, fields, StatColumnCaptions(Utf8ToCp1251("Группа")));
  }
  static TStatFields All(bool log) {
    TStatFields f;
    f.Columns.fill(true);
    f.Log = log;
    return f;
  }

  test::StatisticHome home_;
  std::unique_ptr<TStatistic> store_;
  std::unique_ptr<TStatTable> table_;
};

TEST_F(StatPrint, TheTableRepeatsItsHeaderAndNeverCutsARow) {
  Fill(90, 1);
  const fs::path pdf = home_.Path() / "table.pdf";
  QString error;
  ASSERT_EQ(PrintStatPdf(QString::fromStdString(pdf.string()), true, Job(All(false)), error),
            TStatPrintResult::Printed)
      << error.toStdString();
  // Readable by others as any new file (the umask of the tests is 022 or tighter).
  const auto perms = fs::status(pdf).permissions();
  EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(perms & fs::perms::others_read, (mask & 04) ? fs::perms::none : fs::perms::others_read);
  const QStringList pages = PagesOf(pdf);
  ASSERT_GE(pages.size(), 2) << "90 rows fill more than one landscape page";
  int next = 1;
  for (const QString& page : pages) {
    const QStringList lines = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().contains(QStringLiteral("ФИО")) &&
                lines.front().contains(QStringLiteral("Группа")))
        << lines.front().toStdString();
    // Every row after the header is whole and in order.
    for (int i = 1; i < lines.size(); ++i) {
      const QString name = QStringLiteral("Участник %1").arg(next, 3, 10, QLatin1Char('0'));
      EXPECT_TRUE(lines[i].contains(name) && lines[i].contains(QStringLiteral("LocalHost")))
          << lines[i].toStdString();
      ++next;
    }
  }
  EXPECT_EQ(next, 91);
  // Nothing drawn into the bottom margin (15 mm, about 23 pixels at 40 dpi):
  // a row that ran past the page's end would show there. Pages are landscape.
  test::TempDir shots;
  const std::vector<QImage> images = ImagesOf(pdf, shots.path());
  ASSERT_EQ(images.size(), static_cast<std::size_t>(pages.size()));
  for (const QImage& image : images) {
    EXPECT_GT(image.width(), image.height());
    EXPECT_TRUE(BlankBand(image, image.height() - 20, image.height()));
    EXPECT_FALSE(BlankBand(image, 24, 40)) << "the header row is drawn at the top";
  }
}

TEST_F(StatPrint, TheListContinuesItsLinesOnTheNextPage) {
  Fill(3, 40);  // 3 x (9 + 2 + 40 + 3) lines: more than one portrait page
  const fs::path pdf = home_.Path() / "list.pdf";
  QString error;
  ASSERT_EQ(PrintStatPdf(QString::fromStdString(pdf.string()), false, Job(All(true)), error),
            TStatPrintResult::Printed);
  const QStringList pages = PagesOf(pdf);
  ASSERT_GE(pages.size(), 2);
  const QString all = pages.join(QLatin1Char('\n'));
  EXPECT_TRUE(all.contains(QStringLiteral("ФИО: Участник 002")));
  EXPECT_TRUE(all.contains(QStringLiteral("Группа: 10 А")));
  EXPECT_EQ(
      all.count(QStringLiteral("------------------------- ЖУРНАЛ ----------------------------")),
      3);
  EXPECT_EQ(
      all.count(QStringLiteral("----------------------КОНЕЦ ЖУРНАЛА -------------------------")),
      3);
  // Every log line printed once, whichever page it fell on.
  for (int l = 1; l <= 40; ++l)
    EXPECT_EQ(all.count(QStringLiteral("Ответ 003.%1\n").arg(l)) +
                  all.count(QStringLiteral("Ответ 003.%1 ").arg(l)),
              1)
        << l;
  test::TempDir shots;
  for (const QImage& image : ImagesOf(pdf, shots.path())) {
    EXPECT_LT(image.width(), image.height());
    EXPECT_TRUE(BlankBand(image, image.height() - 20, image.height()));
  }
}

TEST_F(StatPrint, WithoutTheLogTheRecordsFollowEachOther) {
  Fill(2, 3);
  TStatFields fields;
  fields.Columns[0] = fields.Columns[6] = true;
  fields.Log = false;
  const fs::path pdf = home_.Path() / "short.pdf";
  QString error;
  ASSERT_EQ(PrintStatPdf(QString::fromStdString(pdf.string()), false, Job(fields), error),
            TStatPrintResult::Printed);
  const QStringList lines = PagesOf(pdf).join(QString()).split(QLatin1Char('\n'));
  QStringList shown;
  for (const QString& l : lines)
    if (!l.trimmed().isEmpty()) shown << l.trimmed();
  EXPECT_EQ(shown,
            QStringList({"ФИО: Участник 001", "Оценка: 250", "ФИО: Участник 002", "Оценка: 250"}));
}

TEST_F(StatPrint, AnAbortedPrintLeavesTheFileAsItWas) {
  Fill(20, 1);
  const fs::path pdf = home_.Path() / "kept.pdf";
  test::WriteFileBytes(pdf, "before");
  for (bool table : {true, false}) {
    TStatPrintJob job = Job(All(true));
    int calls = 0;
    job.Progress = [&](int) { return ++calls < 5; };
    QString error;
    EXPECT_EQ(PrintStatPdf(QString::fromStdString(pdf.string()), table, job, error),
              TStatPrintResult::Aborted);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(test::ReadFileBytes(pdf), "before");
  }
  // No part of the aborted prints is left beside it.
  for (const auto& e : fs::directory_iterator(home_.Path()))
    EXPECT_EQ(e.path().filename().string().rfind("kept.pdf.", 0), std::string::npos) << e.path();
}

TEST(StatTableCells, KeepTheListsProportions) {
  const std::array<int, kStatColumns> list{200, 120, 150, 105, 90, 76, 76, 76, 150};
  std::array<bool, kStatColumns> all;
  all.fill(true);
  std::array<bool, kStatColumns> nameAndMark{};
  nameAndMark[0] = nameAndMark[6] = true;
  struct Case {
    std::array<int, kStatColumns> widths;
    std::array<bool, kStatColumns> columns;
    int page;
    std::array<int, kStatColumns> cells;
  };
  const Case cases[] = {
      {list, all, 1045, {200, 120, 150, 105, 90, 76, 76, 76, 150}},
      {list, all, 2088, {400, 240, 300, 210, 180, 152, 152, 152, 300}},
      {list, all, 1566, {299, 179, 224, 157, 134, 113, 113, 113, 224}},
      // Two columns keep their share of the page; the rest stays empty.
      {list, nameAndMark, 2088, {400, 0, 0, 0, 0, 0, 152, 0, 0}},
      // A list whose widths add up to nothing prints with the design widths.
      {{}, all, 1045, {200, 120, 150, 105, 90, 76, 76, 76, 150}},
  };
  for (const Case& c : cases) EXPECT_EQ(StatTableCellWidths(c.widths, c.columns, c.page), c.cells);
}

}  // namespace
}  // namespace orv
