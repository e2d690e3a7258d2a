#pragma once
// The spreadsheet exchange form of a test: one workbook sheet with a legend,
// the title and comment, a caption row and, from row 8, one row per question
// ("+") followed by one row per answer ("-"). Written as .xlsx; read from
// .xlsx and from legacy .xls, the kind told by the file's first bytes.

#include <filesystem>
#include <functional>
#include <string_view>

#include "exchange/ExchangeBuild.h"
#include "exchange/ExchangeTypes.h"

namespace orv::exchange {

enum class TWorkbookKind { None, Xlsx, Xls };

// By content (a ZIP local header / the compound-file signature), never the
// extension.
TWorkbookKind WorkbookKindOf(std::string_view firstBytes);

// The test's workbook written as .xlsx: every text cell a string cell (never
// a number, date or formula: "1/2", "007", "=1+1" stay as typed); time
// limits, priorities and sizes as numbers. Written beside the target and
// renamed into place only when whole: a failed export leaves no workbook.
bool ExportTestToExcel(const std::filesystem::path& target, const TExportSource& test,
                       TExchangeReport& report,
                       const std::function<void(int percent)>& onProgress = {});

// The first sheet of an .xlsx or .xls into `out`: title (A3, also when
// empty), comment (A4), and the rows from 8 while column A holds "+" or "-".
// Each value carries its row. Texts Windows-1251; a character the code page
// lacks is an error of its row.
bool ReadExcelTest(const std::filesystem::path& source, TExchangeTest& out, TExchangeReport& report,
                   const std::function<void(int percent)>& onProgress = {});

}  // namespace orv::exchange
