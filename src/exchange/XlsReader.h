#pragma once
// The first worksheet of a legacy .xls workbook (a BIFF8 compound file), read
// with freexl into the cells the spreadsheet form takes.

#include <filesystem>

#include "exchange/XlsxReader.h"

namespace orv::exchange {

// Columns A to L of the first worksheet: text cells as they are, integers
// and whole numbers without a fraction, dates as freexl gives them. False
// with the reason in `report` for a file freexl cannot read.
bool ReadXlsSheet(const std::filesystem::path& file, TSheetCells& out, TExchangeReport& report);

}  // namespace orv::exchange
