// The GIFT reader on arbitrary bytes: it must never crash, hang or read out of
// bounds, and whatever it accepts must survive the writer: GIFT written from
// the questions read reads again without errors, with the same questions.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/GiftForm.h"
#include "model/TestTypes.h"

namespace {

using namespace orv;
using namespace orv::exchange;

// A question the writer is sure to write: every choice has a text, a typed
// answer has a synonym that is not blank.
bool Writable(const TExchangeQuestion& q) {
  bool synonym = false;
  for (const TExchangeAnswer& a : q.Answers) {
    const bool blank = a.Text.find_first_not_of(" \t\r\n\xA6") == std::string::npos;
    if (q.QuestType != qtInput && blank) return false;
    synonym = synonym || !blank;
  }
  return synonym;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LooksLikeGift(bytes);
  TExchangeTest test;
  TExchangeReport report;
  if (!ReadGiftTest(bytes, test, report)) return 0;

  TExportSource source;
  for (const TExchangeQuestion& q : test.Questions) {
    if (!Writable(q)) continue;
    TTestQuestion t;
    t.QuestType = q.QuestType;
    t.Text = q.Text;
    for (const TExchangeAnswer& a : q.Answers) {
      TTestAnswer answer;
      answer.Text = a.Text;
      answer.Prior = static_cast<std::int8_t>(a.Prior.Value);
      t.Answers.push_back(answer);
    }
    source.Questions.push_back(t);
  }
  if (source.Questions.empty()) return 0;
  TExchangeReport written;
  const std::string gift = GiftText(source, written);
  TExchangeTest again;
  TExchangeReport reread;
  if (!ReadGiftTest(gift, again, reread)) std::abort();
  if (again.Questions.size() != source.Questions.size()) std::abort();
  for (std::size_t i = 0; i < again.Questions.size(); ++i) {
    // A question without text reads back with its title as the text.
    if (!source.Questions[i].Text.empty() && again.Questions[i].Text != source.Questions[i].Text)
      std::abort();
  }
  return 0;
}
