#pragma once
// The cells of a workbook's first sheet as the spreadsheet form reads them:
// columns A to L only, each cell as the text it shows (UTF-8), rows counted
// from 1. Filled from .xlsx here and from .xls by ReadXlsSheet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// What the cells of a workbook may take in memory, for a file of
// `fileBytes`: a little more than a real sheet of questions needs. A
// workbook packs its parts (and may refer to one text from many cells), so a
// small file can stand for gigabytes of cells; past this it is refused.
std::size_t SheetBudgetFor(std::size_t fileBytes);

// The cells of columns A to L. Each text is kept once and cells refer to it:
// a shared string that a thousand cells show costs its bytes once. Every
// text and row is counted against the budget the cells were made with; past
// it nothing more is taken (Add and Set give false).
class TSheetCells {
 public:
  explicit TSheetCells(std::size_t budget = SheetBudgetFor(0)) : budget_(budget) {}

  // The text of a cell (column 0 is A), empty when the cell is.
  const std::string& Cell(int row, int column) const;

  // Keeps a text; `ref` then names it for Set.
  bool AddText(std::string text, std::uint32_t& ref);
  std::size_t TextCount() const { return texts_.size(); }
  // A cell (row from 1, column 0 to 11) shows the text `ref`.
  bool Set(int row, int column, std::uint32_t ref);
  // AddText and Set in one.
  bool Set(int row, int column, std::string text);

  bool Exhausted() const { return exhausted_; }
  std::size_t Budget() const { return budget_; }
  void Clear();

  // Every non-empty cell in row order: f(row, column, text).
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& [row, refs] : rows_)
      for (std::size_t c = 0; c < refs.size(); ++c)
        if (refs[c] != 0) f(row, static_cast<int>(c), texts_[refs[c] - 1]);
  }
  // The highest row with a cell (0: none).
  int LastRow() const { return rows_.empty() ? 0 : rows_.rbegin()->first; }

 private:
  bool Charge(std::size_t bytes);

  std::vector<std::string> texts_;
  std::map<int, std::array<std::uint32_t, kSheetColumns>> rows_;  // text number + 1; 0: empty
  std::size_t budget_;
  std::size_t used_ = 0;
  bool exhausted_ = false;
};

// The reason a workbook past its budget is refused (Windows-1251).
std::string SheetBudgetText(std::size_t budget);

// A whole number as a sheet shows it ("5", not "5.0"); any other number as
// it is written in the file.
std::string FormatSheetNumber(std::string_view written);

// The first worksheet of an .xlsx package (the workbook's first sheet, found
// through its relations) in memory. False with the reason in `report` for
// anything that is not a readable package, for a part nested deeper than a
// sheet is, and for cells past the budget of `out`. Parts are inflated into
// the XML parser piece by piece, never held whole.
bool ReadXlsxSheet(std::string bytes, TSheetCells& out, TExchangeReport& report);

// Elements nested deeper than this are refused: a sheet needs six levels,
// and each level costs the parser memory.
inline constexpr int kMaxXmlDepth = 64;

}  // namespace orv::exchange
