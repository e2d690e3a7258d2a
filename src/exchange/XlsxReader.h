#pragma once
// The cells of a workbook's first sheet as the spreadsheet form reads them:
// columns A to L only, each cell as the text it shows (UTF-8), rows counted
// from 1. Filled from .xlsx here and from .xls by ReadXlsSheet.

#include <array>
#include <cstddef>
#include <map>
#include <string>

#include "exchange/ExchangeTypes.h"

namespace orv::exchange {

inline constexpr int kSheetColumns = 12;  // A to L
// Rows past this one are refused rather than skipped: a sheet cannot hold
// them (the limit of the spreadsheet programs), so the file is damaged.
inline constexpr int kMaxSheetRows = 1048576;
// No part of a workbook (and no .xls file) is read when larger: what a real
// sheet of questions needs stays far below it.
inline constexpr std::size_t kMaxWorkbookPart = 256u << 20;
inline constexpr std::size_t kMaxSharedStrings = 4u << 20;

using TSheetRow = std::array<std::string, kSheetColumns>;

struct TSheetCells {
  std::map<int, TSheetRow> Rows;  // only rows with some cell of A to L

  // The text of a cell (column 0 is A), empty when the cell is.
  const std::string& Cell(int row, int column) const;
};

// A whole number as a sheet shows it ("5", not "5.0"); any other number as
// it is written in the file.
std::string FormatSheetNumber(std::string_view written);

// The first worksheet of an .xlsx package (the workbook's first sheet, found
// through its relations) in memory. False with the reason in `report` for
// anything that is not a readable package.
bool ReadXlsxSheet(std::string bytes, TSheetCells& out, TExchangeReport& report);

}  // namespace orv::exchange
