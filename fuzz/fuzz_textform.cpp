// The text exchange form's reader on arbitrary bytes: it must never crash,
// hang or read out of bounds, and whatever it accepts must pass the checks
// without tripping over its own values (a question it gives is one the
// checks can judge).

#include <cstdint>
#include <string_view>

#include "exchange/ExchangeBuild.h"
#include "exchange/TextForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orv::exchange::TExchangeTest test;
  orv::exchange::TExchangeReport report;
  if (!orv::exchange::ReadTextTest(bytes, test, report)) return 0;
  orv::exchange::CheckExchangeTest(test, report);
  (void)report.Text();
  return 0;
}
