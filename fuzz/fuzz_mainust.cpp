// The reader of an older test's "Main.ust" on arbitrary bytes: it must never
// read out of bounds, never allocate beyond what the bytes describe (a count
// of billions must fail, not reserve), and whatever it accepts must keep the
// bounds of a question file.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "editing/Converter.h"
#include "model/ZipFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<orv::TTestQuestion> questions;
  std::string error;
  int last = 0;
  const bool ok = orv::ParseOldQuestions(bytes, questions, error, [&](int percent) {
    if (percent < last || percent > 100) std::abort();
    last = percent;
  });
  if (ok != error.empty()) std::abort();
  if (!ok) return 0;
  if (questions.size() > orv::kMaxOldQuestions) std::abort();
  for (const orv::TTestQuestion& q : questions) {
    if (q.Answers.size() > orv::kMaxAnswers || q.Text.size() > orv::kMaxTextLength) std::abort();
    if (q.AttachFile != orv::kNoAttachFile && !orv::IsSafeEntryName(q.AttachFile)) std::abort();
    if (q.QuestType != orv::qtSingle && q.QuestType != orv::qtMultiple &&
        q.QuestType != orv::qtInput)
      std::abort();
    for (const orv::TTestAnswer& a : q.Answers)
      if (a.Text.size() > orv::kMaxTextLength) std::abort();
  }
  return 0;
}
