#pragma once
// The viewer's list of recorded attempts: one row per record of the store
// with the nine cells the list shows, sorted as a click on a column header
// sorts it. A row keeps its record's entry name, never a position, so rows and
// records stay paired through sorting, deleting and what other programs change
// in the store meanwhile. Logs are not kept: a row's log is read again when
// asked for, so the table stays small for a store of tens of thousands of
// records. No Qt: the windows show it through a model of their own.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/StatisticUnit.h"

namespace orv {

inline constexpr int kStatColumns =
    9;  // FIO, OtherInf, TestName, DateOfTest, TimeOfTest, BonusSys, Mark, Interrupt, HostName

struct TStatRow {
  std::string EntryName;                        // the record's entry in the store
  std::array<std::string, kStatColumns> Cells;  // Windows-1251, as the record holds them
  bool OtherComputer = false;
  bool Readable = true;  // false: a damaged record, listed with empty cells
};

// The fields a user picks for export and printing: the nine columns and the log.
struct TStatFields {
  std::array<bool, kStatColumns> Columns{};
  bool Log = false;
};

// The captions of the nine list columns ("ФИО", LogoAdditionField, "Название теста", ...;
// Windows-1251).
std::array<std::string, kStatColumns> StatColumnCaptions(std::string_view logoAdditionField);
// The design pixel widths of the list columns.
inline constexpr std::array<int, kStatColumns> kStatColumnWidths{200, 120, 150, 105, 90,
                                                                 76,  76,  76,  150};

class TStatTable {
 public:
  explicit TStatTable(TStatistic& store);

  // Reads every record's nine cells once (not the logs), in record order;
  // `progress` gets (index + 1) * 100 / count as it changes. The rows are in
  // record order until the next Sort. False when the store cannot be read
  // (no rows then, reason in LastError()).
  bool Load(const std::function<void(int percent)>& progress = {});
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TStatRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }

  // As a click on a column header: column 0..8 (anything else reads as 0);
  // text compared ignoring letter case (Latin and Cyrillic, Windows-1251),
  // decreasing negates the comparison; rows that compare equal keep their
  // order.
  void Sort(int column, bool increasing);
  // The order the viewer's list opens in: the stored column's header clicked
  // once on a list that starts sorted by column 0 decreasingly, so column 0
  // increasing and any other column decreasing (outside 0..8 reads as 0).
  // The tools that export and print "as the viewer shows it" use it too.
  void SortAsAtStartUp(int storedColumn);
  int SortColumn() const { return sortColumn_; }
  bool SortIncreasing() const { return sortIncreasing_; }

  // The log of a row's record, read again from the store, with the warning
  // line in front for a record from another installation. False when it
  // cannot be read (`log` then empty).
  bool ReadLog(int row, std::string& log);

  // Deletes the records of these rows (any order, repeats allowed) by entry
  // name on the store as it is now, under its lock, and removes the rows;
  // records other programs added meanwhile stay. False: rows kept, reason in
  // LastError().
  bool DeleteRows(std::vector<int> rows);
  // The store cleared of every listed record, the rows gone: as DeleteRows
  // of all rows, so records other programs added since Load stay. False:
  // rows kept, reason in LastError().
  bool Clear();
  const std::string& LastError() const { return error_; }
  // Whether every index names a row; when not, `error` names the first that
  // does not (for the exports, which take rows from their callers).
  bool HasRows(const std::vector<int>& rows, std::string& error) const;

 private:
  TStatistic& store_;
  std::vector<TStatRow> rows_;  // display order
  int sortColumn_ = 0;
  bool sortIncreasing_ = true;
  std::string error_;
};

// Attempts, interrupted ones, mean and median mark as a share of the maximum
// (records whose maximum is not a positive number, or whose mark is not a
// number, are counted but left out of the shares), and a histogram of the
// shares in tenths: [0, 0.1), ..., [0.8, 0.9), [0.9, 1.0]. A share outside 0..1
// (a mark above the maximum, or below zero) counts in the nearest end bin.
struct TStatSummary {
  int Attempts = 0;
  int Interrupted = 0;  // "Да" and "Обрыв соединения"
  int Scored = 0;       // attempts with a share
  double MeanShare = 0;
  double MedianShare = 0;
  std::array<int, 10> Histogram{};
};

// Over the given rows; with `testTitle` only the rows of that test (its title
// exactly as the records hold it).
TStatSummary Summarize(const TStatTable& table, const std::vector<int>& rows,
                       std::optional<std::string> testTitle = std::nullopt);

// The mark as a share of the maximum, or nothing when either is not a number
// or the maximum is not positive (free, for the summary and its tests).
std::optional<double> MarkShare(std::string_view mark, std::string_view maximum);

}  // namespace orv
