// The question reader on arbitrary bytes: it must never read out of bounds or
// allocate beyond what the bytes hold, and whatever it accepts must survive a
// write and a second read unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/QuestionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orv::TTestQuestion q;
  if (!orv::ReadQuestionBytes(bytes, q)) return 0;
  std::string written;
  if (!orv::WriteQuestionBytes(q, written)) std::abort();
  orv::TTestQuestion again;
  if (!orv::ReadQuestionBytes(written, again) || !(again == q)) std::abort();
  return 0;
}
