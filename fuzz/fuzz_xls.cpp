// The .xls reader (freexl) and the spreadsheet form's mapping on arbitrary
// bytes: an exchange test or an error with its reason, never a crash. freexl
// reads files only, so each input goes through one temporary file.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/ExcelForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/orv-fuzz-xls-" + std::to_string(::getpid()) + ".xls";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  orv::exchange::TExchangeTest test;
  orv::exchange::TExchangeReport report;
  if (!orv::exchange::ReadExcelTest(path, test, report) && !report.Failed()) std::abort();
  std::remove(path.c_str());
  return 0;
}
