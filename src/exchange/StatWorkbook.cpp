/*
 * Writes chosen rows of a statistics table to an .xlsx workbook through libxlsxwriter. The library
 * writes to a scratch file in the temporary folder, and the finished bytes are read back and
 * handed to AtomicFile, which puts them at the target. ScratchFile owns that scratch path and
 * deletes it on every return from ExportStatWorkbook. WorkbookCloser closes the workbook when an
 * early return leaves it open. Cells are converted from Windows-1251 to UTF-8 before each write,
 * and the first step that fails ends the export with its reason in `error`.
 */
#include "exchange/StatWorkbook.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"

namespace orv {

namespace {

// The system's text for the failure just seen.
std::string SystemErrorText(int code) {
  // A code of 0 would give the text for success, so the text for EIO is used in its place.
  return std::error_code(code != 0 ? code : EIO, std::system_category()).message();
}

struct WorkbookCloser {
  // The result is ignored here because this runs only on early returns; the normal path releases
  // the pointer and checks workbook_close itself.
  void operator()(lxw_workbook* w) const { workbook_close(w); }
};

// A file of the system's temporary folder, removed with this object.
class ScratchFile {
 public:
  bool Make() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "orv-stat-XXXXXX.xlsx").string();
    // mkstemps puts a unique name in place of the six X's, and the 5 keeps the ".xlsx" suffix as
    // it is. The descriptor is closed because libxlsxwriter opens the path by name.
    const int fd = ::mkstemps(pattern.data(), 5);
    if (fd < 0) return false;
    ::close(fd);
    // Set only after success, so the destructor removes nothing when Make failed.
    path_ = pattern;
    return true;
  }
  ~ScratchFile() {
    std::error_code ec;
    // The error code takes a failed removal, so the destructor never throws.
    if (!path_.empty()) std::filesystem::remove(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// For example, 100 pixels gives 100 * 18 / 100 = 18, and 300 pixels gives 54, which is capped to
// 50.
int StatSheetColumnWidth(int pixels) {
  // In whole numbers, so that 0.18 is taken exactly before the cut.
  return std::min(50, pixels * 18 / 100);
}

bool ExportStatWorkbook(const std::filesystem::path& file, const TStatTable& table,
                        const std::vector<int>& rows, const TStatFields& fields,
                        const std::array<std::string, kStatColumns>& captions, std::string& error,
                        const std::function<void(int)>& progress) {
  error.clear();
  // A row list that HasRows refuses ends the export before any file is made.
  if (!table.HasRows(rows, error)) return false;
  // The last percentage sent; it starts at 0, matching the progress(0) call, so 0 is not sent
  // twice.
  int shown = 0;
  if (progress) progress(0);
  // The library writes a file of its own; it is made in the temporary folder
  // and then put in place as one transaction, as every kept file is.
  ScratchFile scratch;
  if (!scratch.Make()) {
    error = SystemErrorText(errno);
    return false;
  }
  lxw_workbook* book = workbook_new(scratch.Path().c_str());
  if (!book) {
    error = SystemErrorText(ENOMEM);
    return false;
  }
  std::unique_ptr<lxw_workbook, WorkbookCloser> closer(book);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* header = workbook_add_format(book);
  lxw_format* body = workbook_add_format(book);
  // All three come from the workbook's allocations, so a null one is reported as lack of memory.
  if (!sheet || !header || !body) {
    error = SystemErrorText(ENOMEM);
    return false;
  }
  // Thick lines left and right of every cell: the table's edges and the
  // lines between its columns.
  for (lxw_format* f : {header, body}) {
    format_set_left(f, LXW_BORDER_THICK);
    format_set_right(f, LXW_BORDER_THICK);
  }
  format_set_bottom(header, LXW_BORDER_THICK);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, kStatHeaderFill);

  // Sheet column k shows table column columns[k]: the chosen columns are packed to the left in
  // table order. With none chosen, no cells are written.
  std::vector<int> columns;
  for (int c = 0; c < kStatColumns; ++c)
    if (fields.Columns[c]) columns.push_back(c);
  // Strings (never numbers or formulas) whatever they look like.
  const auto write = [&](lxw_row_t r, lxw_col_t c, const std::string& cp1251, lxw_format* f) {
    // `r` and `c` count from zero, so the message adds 1 to give the numbers the sheet shows.
    const lxw_error e = worksheet_write_string(sheet, r, c, Cp1251ToUtf8(cp1251).c_str(), f);
    if (e != LXW_NO_ERROR)
      error = "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": " +
              lxw_strerror(e);
    return e == LXW_NO_ERROR;
  };
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const auto col = static_cast<lxw_col_t>(k);
    worksheet_set_column(sheet, col, col, StatSheetColumnWidth(kStatColumnWidths[columns[k]]),
                         nullptr);
    if (!write(0, col, captions[columns[k]], header)) return false;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TStatRow& row = table.Row(rows[i]);
    // Sheet row i + 1, because row 0 holds the captions.
    for (std::size_t k = 0; k < columns.size(); ++k)
      if (!write(static_cast<lxw_row_t>(i + 1), static_cast<lxw_col_t>(k), row.Cells[columns[k]],
                 body))
        return false;
    // With 3 rows this gives 33, 66, 100. With 1000 rows it changes only every tenth row, and the
    // check below sends each value once.
    const int percent = static_cast<int>((i + 1) * 100 / rows.size());
    if (progress && percent != shown) progress(shown = percent);
  }
  // Cleared so that a value left by earlier calls is not reported as the cause of a failed close.
  errno = 0;
  // release() hands the workbook to this call, so the closer does not close it a second time.
  // Closing is what writes the file, so most write failures show only here.
  const lxw_error closed = workbook_close(closer.release());
  if (closed != LXW_NO_ERROR) {
    error = std::string(lxw_strerror(closed)) + ": " + SystemErrorText(errno);
    return false;
  }
  std::string bytes;
  {
    std::error_code ec;
    // The scratch file is read whole so that AtomicFile can write it in a single call.
    const auto size = std::filesystem::file_size(scratch.Path(), ec);
    FILE* in = ec ? nullptr : std::fopen(scratch.Path().c_str(), "rb");
    if (!in) {
      error = SystemErrorText(ec ? ec.value() : errno);
      return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    // Kept before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(in);
    if (!read) {
      error = SystemErrorText(readErrno);
      return false;
    }
  }
  AtomicFile out;
  errno = 0;
  if (!out.Begin(file) || !out.Write(bytes) || !out.Commit()) {
    error = SystemErrorText(errno);
    return false;
  }
  return true;
}

}  // namespace orv
