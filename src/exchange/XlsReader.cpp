#include "exchange/XlsReader.h"

#include <freexl.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/Cp1251.h"

namespace orv::exchange {

using namespace orv::literals;

namespace {

// Closes the handle on every path (freexl wants it closed after a failed
// open too).
class FreeXl {
 public:
  ~FreeXl() {
    if (handle_) freexl_close(handle_);
  }
  const void** Out() { return &handle_; }
  const void* Get() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

std::string Failed(int code) {
  std::string text("файл .xls не читается: "_w);
  switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY: return text.append("недостаточно памяти"_w);
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return text.append("это не книга Excel"_w);
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return text.append("в файле нет книги"_w);
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return text.append("текст в неизвестной кодировке"_w);
    default: return text.append("файл поврежден (freexl: "_w) + std::to_string(code) + ")";
  }
}

std::string Number(double v) {
  if (!std::isfinite(v)) return {};
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
    return std::to_string(static_cast<std::int64_t>(v));
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

bool ReadXlsSheet(const std::filesystem::path& file, TSheetCells& out, TExchangeReport& report) {
  out.Rows.clear();
  FreeXl xls;
  int rc = freexl_open(file.c_str(), xls.Out());
  if (rc != FREEXL_OK) {
    report.Error(0, Failed(rc));
    return false;
  }
  unsigned int info = 0;
  if (freexl_get_info(xls.Get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    report.Error(0, std::string("книга .xls защищена паролем: снимите защиту и сохраните ее"_w));
    return false;
  }
  if (freexl_get_info(xls.Get(), FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) {
    report.Error(0, std::string("в книге нет ни одного листа"_w));
    return false;
  }
  unsigned int rows = 0;
  unsigned short columns = 0;
  if ((rc = freexl_select_active_worksheet(xls.Get(), 0)) != FREEXL_OK ||
      (rc = freexl_worksheet_dimensions(xls.Get(), &rows, &columns)) != FREEXL_OK) {
    report.Error(0, Failed(rc));
    return false;
  }
  if (rows > static_cast<unsigned>(kMaxSheetRows)) {
    report.Error(0, std::string("в листе больше 1048576 строк: файл поврежден"_w));
    return false;
  }
  const unsigned short taken = std::min<unsigned short>(columns, kSheetColumns);
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < taken; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(xls.Get(), r, c, &cell) != FREEXL_OK) continue;
      std::string text;
      switch (cell.type) {
        case FREEXL_CELL_INT: text = std::to_string(cell.value.int_value); break;
        case FREEXL_CELL_DOUBLE: text = Number(cell.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value) text = cell.value.text_value;
          break;
        default: break;
      }
      if (!text.empty()) out.Rows[static_cast<int>(r) + 1][c] = std::move(text);
    }
  }
  return true;
}

}  // namespace orv::exchange
