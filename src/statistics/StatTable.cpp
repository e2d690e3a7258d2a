#include "statistics/StatTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "model/Cp1251.h"
#include "statistics/StatisticTexts.h"

namespace orv {

namespace {

// The record fields the nine columns show, in column order.
constexpr std::string TStatItem::*kColumnFields[kStatColumns] = {
    &TStatItem::FIO,        &TStatItem::OtherInf,   &TStatItem::TestName,
    &TStatItem::DateOfTest, &TStatItem::TimeOfTest, &TStatItem::BonusSys,
    &TStatItem::Mark,       &TStatItem::Interrupt,  &TStatItem::HostName};

// A cell's text as it sorts: upper case, and Ё with Е (a dictionary puts
// "Ёлкин" among the Е, where its code, below every other Cyrillic letter,
// would not).
std::string SortKey(std::string_view text) {
  std::string key = UpperCase(text);
  for (char& c : key)
    if (static_cast<unsigned char>(c) == 0xA8) c = static_cast<char>(0xC5);
  return key;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<double> Number(std::string_view text) {
  text = Trimmed(text);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Whole digits at the front of `s`, moved past; false when there are none.
bool ReadDigits(std::string_view& s, std::int64_t& value) {
  std::size_t n = 0;
  value = 0;
  while (n < s.size() && n < 12 && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
  s.remove_prefix(n);
  return n > 0;
}

bool Skip(std::string_view& s, std::string_view expected) {
  if (s.substr(0, expected.size()) != expected) return false;
  s.remove_prefix(expected.size());
  return true;
}

// "dd.mm.yyyy hh:mm:ss" (the store's form) as one number that orders by
// time: yyyymmddhhmmss.
std::optional<double> DateValue(std::string_view text) {
  text = Trimmed(text);
  std::int64_t day = 0, month = 0, year = 0, h = 0, m = 0, sec = 0;
  if (!ReadDigits(text, day) || !Skip(text, ".") || !ReadDigits(text, month) || !Skip(text, ".") ||
      !ReadDigits(text, year))
    return std::nullopt;
  if (!text.empty()) {
    if (!Skip(text, " ") || !ReadDigits(text, h) || !Skip(text, ":") || !ReadDigits(text, m))
      return std::nullopt;
    if (Skip(text, ":") && !ReadDigits(text, sec)) return std::nullopt;
  }
  if (!text.empty() || month > 12 || day > 31) return std::nullopt;
  return static_cast<double>((((year * 100 + month) * 100 + day) * 100 + h) * 10000 + m * 100 +
                             sec);
}

// A duration as the records write it ("%d мин %d сек", "%d сек", or the
// "0" of a record never completed) in seconds.
std::optional<double> DurationValue(std::string_view text) {
  text = Trimmed(text);
  using namespace orv::literals;
  constexpr std::string_view minutes = " мин "_w;
  constexpr std::string_view seconds = " сек"_w;
  std::int64_t a = 0, b = 0;
  if (!ReadDigits(text, a)) return std::nullopt;
  if (text.empty()) return static_cast<double>(a);
  if (Skip(text, minutes)) {
    if (!ReadDigits(text, b) || !Skip(text, seconds) || !text.empty()) return std::nullopt;
    return static_cast<double>(a * 60 + b);
  }
  if (!Skip(text, seconds) || !text.empty()) return std::nullopt;
  return static_cast<double>(a);
}

// How a cell sorts: by its value when the column holds values (the date,
// the duration, the marks) and the cell reads as one, else by its text after
// every value.
struct TSortKey {
  bool HasValue = false;
  double Value = 0;
  std::string Text;
};

TSortKey SortKeyOf(int column, std::string_view cell) {
  std::optional<double> value;
  switch (column) {
    case 3: value = DateValue(cell); break;
    case 4: value = DurationValue(cell); break;
    case 5:
    case 6: value = Number(cell); break;
    default: break;
  }
  TSortKey key;
  key.HasValue = value.has_value();
  key.Value = value.value_or(0);
  key.Text = SortKey(cell);
  return key;
}

bool Less(const TSortKey& a, const TSortKey& b) {
  if (a.HasValue != b.HasValue) return a.HasValue;
  if (a.HasValue && a.Value != b.Value) return a.Value < b.Value;
  return a.Text < b.Text;
}

}  // namespace

std::array<std::string, kStatColumns> StatColumnCaptions(std::string_view logoAdditionField) {
  std::array<std::string, kStatColumns> captions;
  for (int i = 0; i < kStatColumns; ++i) captions[i] = texts::kStatColumnCaptions[i];
  captions[1] = logoAdditionField;
  return captions;
}

TStatTable::TStatTable(TStatistic& store) : store_(store) {}

bool TStatTable::Load(const std::function<void(int percent)>& progress) {
  rows_.clear();
  error_.clear();
  int shown = -1;
  const bool read = store_.ForEachRecord([&](std::size_t i, const TStatItem& item) {
    const std::vector<std::string>& names = store_.Records();
    if (rows_.empty()) rows_.reserve(names.size());
    TStatRow& row = rows_.emplace_back();
    row.EntryName = names[i];
    for (int c = 0; c < kStatColumns; ++c) row.Cells[c] = item.*kColumnFields[c];
    row.OtherComputer = item.OtherComputer;
    // A record that cannot be read is handed on empty, after being noted.
    const auto& unreadable = store_.Unreadable();
    row.Readable = unreadable.empty() || unreadable.back().first != i;
    const int percent = static_cast<int>((i + 1) * 100 / names.size());
    if (progress && percent != shown) progress(shown = percent);
    return true;
  });
  if (!read) {
    rows_.clear();
    error_ = store_.LastErrorDetail();
    if (error_.empty())
      error_ = store_.LastError() == seNoStore ? "the store is missing or is not an archive"
                                               : "the store cannot be read";
    return false;
  }
  return true;
}

bool TStatTable::HasRows(const std::vector<int>& rows, std::string& error) const {
  for (int r : rows)
    if (r < 0 || r >= RowCount()) {
      error = "no row " + std::to_string(r);
      return false;
    }
  return true;
}

void TStatTable::SortAsAtStartUp(int storedColumn) {
  if (storedColumn < 0 || storedColumn >= kStatColumns) storedColumn = 0;
  Sort(storedColumn, storedColumn == 0);
}

void TStatTable::Sort(int column, bool increasing) {
  if (column < 0 || column >= kStatColumns) column = 0;
  sortColumn_ = column;
  sortIncreasing_ = increasing;
  // Dates, durations and marks sort by their values ("100" after "50"),
  // texts ignoring letter case. std::string compares its bytes as unsigned:
  // Latin before Cyrillic, and Cyrillic in alphabetical order.
  std::vector<TSortKey> keys(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    keys[i] = SortKeyOf(column, rows_[i].Cells[column]);
  std::vector<std::size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return increasing ? Less(keys[a], keys[b]) : Less(keys[b], keys[a]);
  });
  std::vector<TStatRow> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
}

bool TStatTable::ReadLog(int row, std::string& log) {
  log.clear();
  error_.clear();
  if (row < 0 || row >= RowCount()) {
    error_ = "no row " + std::to_string(row);
    return false;
  }
  TStatItem item;
  if (!store_.ReadRecordByName(rows_[static_cast<std::size_t>(row)].EntryName, item)) {
    error_ = store_.LastErrorDetail();
    return false;
  }
  log = std::move(item.LogOfTest);
  return true;
}

bool TStatTable::DeleteRows(std::vector<int> rows) {
  error_.clear();
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return true;
  if (rows.front() < 0 || rows.back() >= RowCount()) {
    error_ = "no row " + std::to_string(rows.front() < 0 ? rows.front() : rows.back());
    return false;
  }
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (int r : rows) names.push_back(rows_[static_cast<std::size_t>(r)].EntryName);
  if (!store_.DeleteRecords(names)) {
    error_ = store_.LastErrorDetail();
    if (error_.empty()) error_ = "the store cannot be written";
    return false;
  }
  // Rows go by position; several rows never share an entry name (the store
  // draws each name unused), so this removes exactly the rows asked for.
  std::size_t next = 0, kept = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
      ++next;
      continue;
    }
    if (kept != i) rows_[kept] = std::move(rows_[i]);
    ++kept;
  }
  rows_.resize(kept);
  return true;
}

bool TStatTable::Clear() {
  error_.clear();
  // Every listed record, by name, as a deletion of all rows: records other
  // programs added since the list was filled stay.
  std::vector<std::string> names;
  names.reserve(rows_.size());
  for (const TStatRow& row : rows_) names.push_back(row.EntryName);
  if (!store_.DeleteRecords(names)) {
    error_ = store_.LastErrorDetail();
    if (error_.empty()) error_ = "the store cannot be written";
    return false;
  }
  rows_.clear();
  return true;
}

std::optional<double> MarkShare(std::string_view mark, std::string_view maximum) {
  const std::optional<double> max = Number(maximum);
  const std::optional<double> got = Number(mark);
  if (!max || !got || *max <= 0) return std::nullopt;
  return *got / *max;
}

TStatSummary Summarize(const TStatTable& table, const std::vector<int>& rows,
                       std::optional<std::string> testTitle) {
  TStatSummary summary;
  std::vector<double> shares;
  for (int r : rows) {
    if (r < 0 || r >= table.RowCount()) continue;
    const TStatRow& row = table.Row(r);
    if (testTitle && row.Cells[2] != *testTitle) continue;
    ++summary.Attempts;
    const std::string& interrupt = row.Cells[7];
    if (interrupt == texts::kInterruptYes || interrupt == texts::kInterruptConnectionLost)
      ++summary.Interrupted;
    const std::optional<double> share = MarkShare(row.Cells[6], row.Cells[5]);
    if (!share) continue;
    shares.push_back(*share);
    // Tenths from mark * 10 / maximum: exact for whole marks, so a mark of
    // exactly a tenth of the maximum falls into the bin it opens.
    const double tenths = std::floor(*Number(row.Cells[6]) * 10 / *Number(row.Cells[5]));
    ++summary.Histogram[static_cast<std::size_t>(std::clamp(tenths, 0.0, 9.0))];
  }
  summary.Scored = static_cast<int>(shares.size());
  if (shares.empty()) return summary;
  summary.MeanShare =
      std::accumulate(shares.begin(), shares.end(), 0.0) / static_cast<double>(shares.size());
  std::sort(shares.begin(), shares.end());
  const std::size_t half = shares.size() / 2;
  summary.MedianShare = shares.size() % 2 ? shares[half] : (shares[half - 1] + shares[half]) / 2;
  return summary;
}

}  // namespace orv
