#pragma once
// The two printed layouts of the statistics, drawn with QPainter on any
// QPrinter (a CUPS printer, the preview, a PDF file): a ruled table on
// landscape pages with the header row at the top of every page, or a list of
// "caption: value" lines with the logs on portrait pages. All sizes come from
// the printer: its resolution and its font metrics.

#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "statistics/StatTable.h"

class QPrinter;

namespace orv {

inline constexpr int kStatPrintColumns = kStatColumns;

// What is printed: `RowCount` rows, in the order they are to appear.
struct TStatPrintJob {
  // Captions of the nine list columns and their widths in the list (Windows-1251).
  std::array<std::string, kStatPrintColumns> Captions;
  std::array<int, kStatPrintColumns> Widths{};
  // The checked fields, in column order, and whether the logs are printed
  // (the list layout only).
  std::array<bool, kStatPrintColumns> Columns{};
  bool Log = false;
  int RowCount = 0;
  // The nine cells of a printed row (Windows-1251).
  std::function<std::array<std::string, kStatPrintColumns>(int row)> Cells;
  // The log of a printed row, with the warning line for another
  // installation's record; false when it cannot be read (printed empty).
  std::function<bool(int row, std::string& log)> ReadLog;
  // Told the share done (0..100) before each row; returning false aborts.
  std::function<bool(int percent)> Progress;
};

enum class TStatPrintResult { Printed, Aborted, Failed };

// The cell widths of the table on a page `pageWidth` pixels wide: the list's
// widths scaled to the page (checked columns only; 0 for the others). A total
// width of 0 falls back to the design widths of the list.
std::array<int, kStatPrintColumns> StatTableCellWidths(
    const std::array<int, kStatPrintColumns>& widths,
    const std::array<bool, kStatPrintColumns>& columns, int pageWidth);

// The table on landscape pages. A row that would not fit on the page starts
// the next one, below the header printed again.
TStatPrintResult PrintStatTable(QPrinter& printer, const TStatPrintJob& job);
// The list on portrait pages: per row the "caption: value" lines of the
// checked fields and, when asked, the log between its separator lines;
// lines that reach the bottom continue on the next page.
TStatPrintResult PrintStatList(QPrinter& printer, const TStatPrintJob& job);

// Either layout into a PDF file (written whole beside it, then renamed into
// place); `error` says why not.
TStatPrintResult PrintStatPdf(const QString& file, bool table, const TStatPrintJob& job,
                              QString& error);

// The job for these rows of the table (display positions, in the order to
// print), the fields and the list's captions; logs are read again from the
// store as they are printed.
TStatPrintJob MakeStatPrintJob(TStatTable& table, std::vector<int> rows, const TStatFields& fields,
                               const std::array<std::string, kStatColumns>& captions);

}  // namespace orv
