/*
 * Turns a question's answers and score into what the right-answer window shows, and counts down
 * its automatic closing. A full score shows only the status; a lower one also shows the right
 * answers in the form that fits the question kind.
 */
#include "session/RightAnswerModel.h"

#include <algorithm>

#include "session/SessionTexts.h"
#include "session/SessionTypes.h"

namespace orv {

namespace {
namespace t = session_texts;

bool IsBlank(char c) {
  // Control bytes and the space count as blank.
  return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string SynonymsLine(const std::string& key) {
  std::string_view rest = Trim(key);
  std::string line;
  bool first = true;
  for (;;) {
    const std::size_t cut = rest.find('\xA6');
    const std::string_view piece = rest.substr(0, cut);
    // Blank pieces are dropped, and no separator comes before the first kept piece. Kept pieces
    // are quoted untrimmed, so pieces x, blank and " y" give x and " y" in quotes on either side
    // of the separator.
    if (!Trim(piece).empty()) {
      if (!first) line += t::kSynonymSeparator;
      line += '"';
      line += piece;
      line += '"';
      first = false;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return line;
}

TRightAnswerContent BuildRightAnswer(const std::vector<TTestAnswer>& answers,
                                     std::int32_t autoCloseSeconds, std::uint8_t questType,
                                     long double score) {
  TRightAnswerContent c;
  // A score of 1 or more gets Ok, a score between 0 and 1 gets Warning, and anything else gets
  // Error.
  c.Icon = score >= 1 ? TRightIcon::Ok : score > 0 ? TRightIcon::Warning : TRightIcon::Error;
  if (score >= 1) {
    c.Status = t::kStatusRight;
    c.Description = t::kDescriptionRight;
  } else {
    c.ShowMain = true;
    c.Status = score != 0 ? t::kStatusPartly : t::kStatusWrong;
    switch (questType) {
      case qtInput:
        c.InputKeys = true;
        c.Description = t::kDescriptionInput;
        // Each key with a positive Prior goes on its own line after a CRLF, and a final CRLF ends
        // the text.
        for (const TTestAnswer& a : answers)
          if (a.Prior > 0) c.InputText += "\r\n" + SynonymsLine(a.Text);
        c.InputText += "\r\n";
        break;
      case qtMultiple:
        for (const TTestAnswer& a : answers)
          if (a.Prior > 0) c.ListAnswers.push_back(a);
        c.Description = c.ListAnswers.size() == 1 ? t::kDescriptionSingle : t::kDescriptionMultiple;
        break;
      case qtSequence:
        c.ListAnswers = answers;
        // Exchanging neighbours until none is out of order keeps equal ones in
        // their stored order: a stable sort.
        std::stable_sort(
            c.ListAnswers.begin(), c.ListAnswers.end(),
            [](const TTestAnswer& a, const TTestAnswer& b) { return a.Prior < b.Prior; });
        c.Description = t::kDescriptionSequence;
        break;
      default: {  // one choice
        if (!answers.empty()) {
          std::size_t best = 0;
          std::int32_t bestPrior = 0;  // the first answer unless one is above 0
          // The strict > keeps the earliest of equally high answers.
          for (std::size_t i = 0; i < answers.size(); ++i)
            if (answers[i].Prior > bestPrior) {
              best = i;
              bestPrior = answers[i].Prior;
            }
          c.ListAnswers.push_back(answers[best]);
        }
        c.Description = t::kDescriptionSingle;
        break;
      }
    }
  }
  // Below one second there is no countdown: the fixed closing text is shown and CountdownSeconds
  // stays -1.
  if (autoCloseSeconds < 1) {
    c.AutoCloseText = t::kPressClose;
  } else {
    c.CountdownSeconds = autoCloseSeconds;
  }
  return c;
}

// Example with 3 seconds: the first two ticks leave 2 and 1 and set the label. The third tick
// reaches 0, clears the label, sets -1 and closes; later ticks do nothing.
bool TAutoCloseCountdown::Tick() {
  if (tag_ < 0) return false;
  --tag_;
  if (tag_ <= 0) {
    tag_ = -1;
    label_.clear();
    return true;
  }
  label_ = FormatText(t::kAutoCloseFormat, static_cast<int>(tag_));
  return false;
}

}  // namespace orv
