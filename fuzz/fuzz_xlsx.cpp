// The .xlsx reader on arbitrary bytes: the container, the relations, the
// shared strings and the sheet's XML must give cells or an error, never read
// out of bounds, hang or allocate without bound; whatever it accepts keeps
// to columns A to L and to the rows a sheet can have.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::exchange::TSheetCells cells;
  orv::exchange::TExchangeReport report;
  const bool ok = orv::exchange::ReadXlsxSheet(
      std::string(reinterpret_cast<const char*>(data), size), cells, report);
  if (!ok && !report.Failed()) std::abort();  // a failure always says why
  cells.ForEach([](int row, int column, const std::string&) {
    if (row < 1 || row > orv::exchange::kMaxSheetRows || column < 0 ||
        column >= orv::exchange::kSheetColumns)
      std::abort();
  });
  return 0;
}
