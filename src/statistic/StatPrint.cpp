#include "statistic/StatPrint.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextLayout>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <system_error>

#include "qtsupport/QtText.h"
#include "statistic/StatPrintTexts.h"

namespace orv {
namespace {

namespace texts = statprint_texts;

// The list's design widths, for a table whose widths add up to nothing.
constexpr const std::array<int, kStatPrintColumns>& kDesignWidths = kStatColumnWidths;

// The printed text: the application's family, whatever the device's
// resolution (point sizes scale with it); 8 points in the table, whose nine
// cells share one line, 10 in the list.
QFont PrintFont(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

// The part of the page the painter draws on, in printer pixels (the
// painter's origin is its top left corner).
QSize PaintSize(const QPrinter& printer) {
  return printer.pageLayout().paintRectPixels(printer.resolution()).size();
}

// The permissions a file made by open() would have: 0666 less the process's
// umask (read from /proc, as umask() cannot be read without being changed).
std::filesystem::perms NewFilePerms() {
  unsigned mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      mask = static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
  return static_cast<std::filesystem::perms>(0666u & ~mask);
}

bool Continue(const TStatPrintJob& job, int done) {
  if (!job.Progress) return true;
  const int rows = job.RowCount > 0 ? job.RowCount : 1;
  return job.Progress(static_cast<int>(static_cast<std::int64_t>(done) * 100 / rows));
}

class TablePainter {
 public:
  TablePainter(QPainter& painter, const TStatPrintJob& job, const QSize& page, int gap)
      : painter_(painter), job_(job) {
    rowHeight_ = painter.fontMetrics().boundingRect(QStringLiteral("X")).height() + gap;
    widths_ = StatTableCellWidths(job.Widths, job.Columns, page.width());
    for (int c = 0; c < kStatPrintColumns; ++c) captions_[c] = ToQt(job.Captions[c]);
  }
  int RowHeight() const { return rowHeight_; }

  void Header(int y) { Row(y, captions_, Qt::AlignCenter); }
  void Data(int y, const std::array<std::string, kStatPrintColumns>& cells) {
    std::array<QString, kStatPrintColumns> texts;
    for (int c = 0; c < kStatPrintColumns; ++c) texts[c] = ToQt(cells[c]);
    Row(y, texts, Qt::AlignLeft | Qt::AlignTop);
  }

 private:
  // Cell by cell from 2 pixels in: an outline one row high, the text inside
  // it one pixel in from every side, shortened with "…" when too long.
  void Row(int y, const std::array<QString, kStatPrintColumns>& texts, int flags) {
    int x = 2;
    const QFontMetrics metrics = painter_.fontMetrics();
    for (int c = 0; c < kStatPrintColumns; ++c) {
      if (!job_.Columns[c]) continue;
      const QRect cell(x, y, widths_[c], rowHeight_);
      painter_.drawRect(cell);
      const QRect inner = cell.adjusted(1, 1, -1, -1);
      if (inner.width() > 0)
        painter_.drawText(inner, flags,
                          metrics.elidedText(texts[c], Qt::ElideRight, inner.width()));
      x += widths_[c];
    }
  }

  QPainter& painter_;
  const TStatPrintJob& job_;
  int rowHeight_ = 0;
  std::array<int, kStatPrintColumns> widths_{};
  std::array<QString, kStatPrintColumns> captions_;
};

// Lines of text one after another down the page, each broken to the page's
// width; a line that would pass the bottom starts the next page.
class LinePainter {
 public:
  LinePainter(QPainter& painter, QPrinter& printer, const QSize& page)
      : painter_(painter), printer_(printer), page_(page), metrics_(painter.fontMetrics()) {}

  void Line(const QString& text) {
    for (const QString& piece : Broken(text)) {
      if (y_ > 0 && y_ + metrics_.height() > page_.height()) {
        printer_.newPage();
        y_ = 0;
      }
      painter_.drawText(0, y_ + metrics_.ascent(), piece);
      y_ += metrics_.lineSpacing();
    }
  }

 private:
  QStringList Broken(const QString& text) const {
    if (text.isEmpty()) return {QString()};
    QTextLayout layout(text, painter_.font(), &printer_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList pieces;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(page_.width());
      pieces << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return pieces;
  }

  QPainter& painter_;
  QPrinter& printer_;
  QSize page_;
  QFontMetrics metrics_;
  int y_ = 0;
};

}  // namespace

std::array<int, kStatPrintColumns> StatTableCellWidths(
    const std::array<int, kStatPrintColumns>& widths,
    const std::array<bool, kStatPrintColumns>& columns, int pageWidth) {
  std::int64_t total = 0;
  for (int w : widths) total += w > 0 ? w : 0;
  const auto& base = total > 0 ? widths : kDesignWidths;
  if (total <= 0) total = std::accumulate(kDesignWidths.begin(), kDesignWidths.end(), 0);
  std::array<int, kStatPrintColumns> cells{};
  for (int c = 0; c < kStatPrintColumns; ++c)
    if (columns[c] && base[c] > 0)
      cells[c] = static_cast<int>(base[c] * static_cast<std::int64_t>(pageWidth - 2) / total);
  return cells;
}

TStatPrintResult PrintStatTable(QPrinter& printer, const TStatPrintJob& job) {
  printer.setPageOrientation(QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&printer)) return TStatPrintResult::Failed;
  painter.setFont(PrintFont(8));
  const QSize page = PaintSize(printer);
  // A tenth of an inch between the text and the row's lines.
  TablePainter table(painter, job, page, printer.resolution() / 10);
  int y = 0;
  table.Header(y);
  y += table.RowHeight();
  for (int row = 0; row < job.RowCount; ++row) {
    if (!Continue(job, row + 1)) {
      printer.abort();
      painter.end();
      return TStatPrintResult::Aborted;
    }
    if (y + table.RowHeight() > page.height()) {
      printer.newPage();
      y = 0;
      table.Header(y);
      y += table.RowHeight();
    }
    table.Data(y, job.Cells(row));
    y += table.RowHeight();
  }
  return painter.end() ? TStatPrintResult::Printed : TStatPrintResult::Failed;
}

TStatPrintResult PrintStatList(QPrinter& printer, const TStatPrintJob& job) {
  printer.setPageOrientation(QPageLayout::Portrait);
  QPainter painter;
  if (!painter.begin(&printer)) return TStatPrintResult::Failed;
  painter.setFont(PrintFont(10));
  LinePainter lines(painter, printer, PaintSize(printer));
  const QString format = QString::fromUtf8(texts::kLineFormat);
  for (int row = 0; row < job.RowCount; ++row) {
    if (!Continue(job, row + 1)) {
      printer.abort();
      painter.end();
      return TStatPrintResult::Aborted;
    }
    const auto cells = job.Cells(row);
    for (int c = 0; c < kStatPrintColumns; ++c)
      if (job.Columns[c]) lines.Line(format.arg(ToQt(job.Captions[c]), ToQt(cells[c])));
    if (!job.Log) continue;
    std::string log;
    if (job.ReadLog) job.ReadLog(row, log);
    lines.Line(QString::fromUtf8(texts::kLogBegin));
    QString text = ToQt(log);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (!text.isEmpty())
      for (const QString& line : text.split(QLatin1Char('\n'))) lines.Line(line);
    lines.Line(QString::fromUtf8(texts::kLogEnd));
    for (int i = 0; i < 3; ++i) lines.Line(QString());
  }
  return painter.end() ? TStatPrintResult::Printed : TStatPrintResult::Failed;
}

TStatPrintJob MakeStatPrintJob(TStatTable& table, std::vector<int> rows, const TStatFields& fields,
                               const std::array<std::string, kStatColumns>& captions) {
  TStatPrintJob job;
  job.Captions = captions;
  job.Widths = kStatColumnWidths;
  job.Columns = fields.Columns;
  job.Log = fields.Log;
  job.RowCount = static_cast<int>(rows.size());
  auto order = std::make_shared<std::vector<int>>(std::move(rows));
  job.Cells = [&table, order](int i) {
    return table.Row((*order)[static_cast<std::size_t>(i)]).Cells;
  };
  job.ReadLog = [&table, order](int i, std::string& log) {
    return table.ReadLog((*order)[static_cast<std::size_t>(i)], log);
  };
  return job;
}

TStatPrintResult PrintStatPdf(const QString& file, bool table, const TStatPrintJob& job,
                              QString& error) {
  const QFileInfo target(file);
  // Written beside the target and renamed over it when whole, so that an
  // aborted or failed print leaves what was there.
  QTemporaryFile part(target.absolutePath() + QLatin1Char('/') + target.fileName() +
                      QStringLiteral(".XXXXXX"));
  part.setAutoRemove(true);
  if (!part.open()) {
    error = part.errorString();
    return TStatPrintResult::Failed;
  }
  part.close();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(part.fileName());
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  const TStatPrintResult result =
      table ? PrintStatTable(printer, job) : PrintStatList(printer, job);
  if (result != TStatPrintResult::Printed) {
    if (result == TStatPrintResult::Failed)
      error = QStringLiteral("документ PDF не удалось записать");
    return result;
  }
  std::error_code ec;
  // The temporary file was made readable by its owner only.
  std::filesystem::permissions(part.fileName().toStdString(), NewFilePerms(), ec);
  std::filesystem::rename(part.fileName().toStdString(), file.toStdString(), ec);
  if (ec) {
    error = QString::fromStdString(ec.message());
    return TStatPrintResult::Failed;
  }
  part.setAutoRemove(false);
  return TStatPrintResult::Printed;
}

}  // namespace orv
