// Statistics record entries and index texts come from a shared file any
// program (or a damaged disk) may have written: decoding must take any bytes,
// and what it decodes must encode back to a record that decodes the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "statistics/StatisticUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orv::TStatItem item;
  const std::string progID = orv::DecodeStatRecord(bytes, item);
  orv::TStatItem again;
  if (orv::DecodeStatRecord(orv::EncodeStatRecord(item, progID), again) != progID) std::abort();
  if (!(again == item)) std::abort();

  const auto names = orv::DecodeStatIndex(bytes);
  for (const auto& name : names)
    if (name.empty() || name.find('\n') != std::string::npos) std::abort();
  const auto text = orv::EncodeStatIndex(names);
  if (orv::DecodeStatIndex(text) != names) std::abort();
  return 0;
}
