#include "statistics/StatExport.h"

#include <cerrno>
#include <system_error>

#include "model/AtomicFile.h"
#include "statistics/StatisticTexts.h"

namespace orv {

namespace {

// The system's text for the failure just seen; a write cut short without a
// code (the disk filled up mid-write) reads as an input/output error.
std::string SystemErrorText() {
  const int code = errno != 0 ? errno : EIO;
  return std::error_code(code, std::system_category()).message();
}

}  // namespace

bool ExportStatText(const std::filesystem::path& file, TStatTable& table,
                    const std::vector<int>& rows, const TStatFields& fields,
                    const std::array<std::string, kStatColumns>& captions, std::string& error,
                    const std::function<void(int)>& progress) {
  error.clear();
  if (!table.HasRows(rows, error)) return false;
  AtomicFile out;
  errno = 0;
  if (!out.Begin(file)) {
    error = SystemErrorText();
    return false;
  }
  std::string text;
  std::string log;
  int shown = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TStatRow& row = table.Row(rows[i]);
    text.clear();
    for (int c = 0; c < kStatColumns; ++c)
      if (fields.Columns[c]) text += captions[c] + ": " + row.Cells[c] + "\r\n";
    if (fields.Log) {
      // A record that cannot be read has an empty log, as the list shows it.
      table.ReadLog(rows[i], log);
      text += texts::kExportLogBegin;
      text += "\r\n";
      // The log is CR LF lines already; an unfinished last line is ended.
      text += log;
      if (!log.empty() && log.back() != '\n') text += "\r\n";
      text += texts::kExportLogEnd;
      text += "\r\n\r\n\r\n";
    }
    text += "\r\n";
    errno = 0;
    if (!out.Write(text)) {
      error = SystemErrorText();
      return false;  // the temporary file goes with `out`
    }
    const int percent = static_cast<int>((i + 1) * 100 / rows.size());
    if (progress && percent != shown) progress(shown = percent);
  }
  errno = 0;
  if (!out.Commit()) {
    error = SystemErrorText();
    return false;
  }
  return true;
}

}  // namespace orv
