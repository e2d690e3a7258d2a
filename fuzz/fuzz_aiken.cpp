// The Aiken reader on arbitrary bytes: it must never crash, hang or read out
// of bounds, and every question it accepts is one choice with exactly one
// right option.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/GiftForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv::exchange;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LooksLikeAiken(bytes);
  TExchangeTest test;
  TExchangeReport report;
  if (!ReadAikenTest(bytes, test, report)) return 0;
  for (const TExchangeQuestion& q : test.Questions) {
    int right = 0;
    for (const TExchangeAnswer& a : q.Answers) right += a.Prior.Value == 10;
    if (q.QuestType != orv::qtSingle || right != 1 || q.Text.empty()) std::abort();
  }
  return 0;
}
