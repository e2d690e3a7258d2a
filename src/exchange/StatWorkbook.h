#pragma once
// The spreadsheet export of the viewer's rows: an .xlsx workbook with one
// sheet, the captions of the chosen columns in row 1 on a grey fill above a
// thick line, one sheet row per exported row, thick vertical lines around and
// between the columns, and each column as wide as the list's design width
// makes it. Every cell is a text cell: a name such as "=1+2" or "007" stays
// as it was typed.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "statistics/StatTable.h"

namespace orv {

// Rows in the order given; false with a reason in `error`; the workbook is
// written beside its target and renamed into place when whole. `progress`
// gets 0 first, then (position + 1) * 100 / rows after each row that changes
// it.
bool ExportStatWorkbook(const std::filesystem::path& file, const TStatTable& table,
                        const std::vector<int>& rows, const TStatFields& fields,
                        const std::array<std::string, kStatColumns>& captions, std::string& error,
                        const std::function<void(int)>& progress = {});

// The sheet column width of a list column of `pixels` design width:
// min(50, pixels * 0.18 cut to a whole number).
int StatSheetColumnWidth(int pixels);

// The header's fill, RGB.
inline constexpr unsigned kStatHeaderFill = 0xC0C0C0;  // 12632256

}  // namespace orv
