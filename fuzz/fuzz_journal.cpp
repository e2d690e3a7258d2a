// The attempt journal under arbitrary bytes: read back (within its bounds),
// then its answers judged again against a small test of the four kinds. It
// must end, never claim a question the test does not have, and give a mark
// within 0..bonus, whatever the journal says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/AttemptJournal.h"
#include "session/TestArchive.h"

namespace {

using namespace orv;

TTestAnswer Answer(const char* text, int prior) {
  TTestAnswer a;
  a.Text = text;
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

TTestQuestion Question(TQuestType type, std::vector<TTestAnswer> answers, int limit) {
  TTestQuestion q;
  q.Text = "Q";
  q.QuestType = type;
  q.Answers = std::move(answers);
  q.Priority = 1;
  q.TimeLimit = static_cast<std::uint16_t>(limit);
  return q;
}

// The test the corpus's journals were made for (scripts/make_journal_corpus.py):
// one choice, several, an order and a typed answer, in this order.
class MemoryTest : public TTestArchive {
 public:
  MemoryTest() {
    questions_ = {
        Question(qtSingle, {Answer("a", 10), Answer("b", 0)}, 30),
        Question(qtMultiple, {Answer("a", 10), Answer("b", 5), Answer("c", -5)}, 0),
        Question(qtSequence, {Answer("a", 0), Answer("b", 1), Answer("c", 2)}, 0),
        Question(qtInput, {Answer("cat", 10)}, 0),
    };
    settings_.QuestsCount = 4;
    settings_.QuestsByOrder = true;
    settings_.AnswersByOrder = true;
    settings_.GlobalTimeLimit = -1;
    settings_.MissedCount = -1;
    settings_.ShowRightAnswer = 0;
  }
  std::uint8_t Open(const std::string&, const std::string&) override { return 0; }
  std::string GetCaption() override { return "t"; }
  std::string GetTestInfo() override { return {}; }
  TTestSettings ReadSettings() override { return settings_; }
  std::int32_t QuestCount() override { return static_cast<std::int32_t>(questions_.size()); }
  std::uint8_t ReadQuestion(std::int32_t index, TTestQuestion& question) override {
    if (index < 0 || index >= QuestCount()) __builtin_trap();
    question = questions_[static_cast<std::size_t>(index)];
    return 0;
  }
  void SetExtractAttaches(bool) override {}

 private:
  std::vector<TTestQuestion> questions_;
  TTestSettings settings_;
};

class NoPasswords : public TPasswordLookup {
 public:
  std::string PasswordFor(const std::string&) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TJournalReplay replay;
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (ParseJournal(bytes, replay, error) != TJournalRead::Read) return 0;
  if (replay.ValidBytes > size || replay.Records < 1) __builtin_trap();
  MemoryTest test;
  NoPasswords passwords;
  TLocalOptions options;
  options.BonusSystem = 500;
  const TRejudged judged = Rejudge(replay, test, passwords, options, true);
  if (judged.State.Mark < 0 || judged.State.Mark > 500) __builtin_trap();
  if (judged.Record.Mark != std::to_string(judged.State.Mark) && judged.Complete) __builtin_trap();
  if (judged.AnsweredCount > 4) __builtin_trap();
  const TStatItem stored = InterruptedRecord(replay, judged, replay.LastWritten, "");
  if (stored.BonusSys != "500") __builtin_trap();
  return 0;
}
