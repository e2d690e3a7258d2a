// The session engine under arbitrary questions, settings and input: clicks,
// drags, typing, skips, interruptions and timer seconds in any order. An
// attempt must end, every score stay within 0..1 and the mark within 0..bonus.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/QuestionFile.h"
#include "session/AnswersModel.h"
#include "session/QuestionSource.h"
#include "session/ScriptedTaker.h"
#include "session/SessionEngine.h"

namespace {

using namespace orv;

// Serves three in-memory questions. BeginAttempt reports the settings, caption "t", a bonus of 500
// and the question count, and 500 is the bound the mark is checked against after the attempt.
class MemorySource : public TQuestionSource {
 public:
  TTestSettings settings;
  std::vector<TTestQuestion> questions;
  TAttemptStart BeginAttempt() override {
    return {settings, "t", 500, static_cast<std::int32_t>(questions.size())};
  }
  void PlanQuestions(TQuestSlots& slots, const TTestSettings& s) override {
    slots.BuildQuestionOrder(s.QuestsCount, s.QuestsByOrder,
                             static_cast<std::int32_t>(questions.size()));
  }
  TFetched NextQuestion(TQuestSlots& slots) override {
    TFetched f;
    // The fetched index is kept so SettleSlot marks the slot the engine last asked. A negative
    // index means no question is left and is returned with Kind untouched.
    current = slots.NextQuestion();
    f.QuestIndex = current;
    if (current < 0) return f;
    f.Kind = TFetch::Question;
    f.Question = questions[static_cast<std::size_t>(current)];
    return f;
  }
  void SettleSlot(TQuestSlots& slots, TAskResult r) override {
    // A question whose time ran out counts as answered. Results other than these three leave the
    // slot's state unchanged.
    if (r == arAnswered || r == arQuestTimeOut) slots.SetQuestState(current, qsAnswered);
    if (r == arSkipped) slots.SetQuestState(current, qsSkipped);
  }
  bool ReportOutcome(TAskResult, const std::string&, std::int32_t) override { return true; }
  // Only an interruption or the test's own timeout ends the attempt early.
  bool EndsAttempt(TAskResult r) const override { return r == arInterrupted || r == arTestTimeOut; }
  void EndAttempt() override {}
  std::int32_t current = -1;
};

// Plays both the event loop and the message box. Each input byte becomes one user action: its low
// three bits choose the action and the higher bits give its argument.
class ByteLoop : public TEventLoop, public TMessageBox {
 public:
  ByteLoop(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  TSessionEngine* engine = nullptr;
  TAnswersModel* answers = nullptr;

  // The score is checked before every step. When bytes run out or 5000 steps pass, the
  // confirmation is set so the Escape is accepted, and the attempt must then be over.
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) {
      if (answers->Score() < 0 || answers->Score() > 1) __builtin_trap();
      if (pos_ >= size_ || ++steps_ > 5000) {
        confirm_ = true;  // the input ran out: the taker interrupts
        engine->KeyEscape();
        if (!done()) __builtin_trap();  // an open question always accepts it
        continue;
      }
      const std::uint8_t b = data_[pos_++];
      const std::int32_t n = answers->List().Count();
      switch (b % 8) {
        case 0:
          engine->tmrGlobalTimeTimer();
          engine->tmrLimitTimer();
          break;
        // (b / 8) % n picks a row: b = 41 is a click (41 % 8 = 1) on row 5 % 3 = 2 of three rows.
        // An empty list gets row 0.
        case 1: answers->List().MouseDown(n ? (b / 8) % n : 0); break;
        case 2: answers->PressOk(); break;
        case 3: engine->btnSkipClick(); break;
        case 4:
          confirm_ = (b & 16) != 0;
          engine->KeyEscape();
          break;
        case 5:
          // The typed text is up to b / 8 of the following bytes, cut at the end of the input.
          // pos_ does not move, so those bytes are also read later as actions.
          answers->SetInputText(std::string(reinterpret_cast<const char*>(data_ + pos_),
                                            std::min<std::size_t>(b / 8, size_ - pos_)));
          break;
        case 6: answers->List().DropOn(n ? (b / 8) % n : 0); break;
        case 7:
          answers->FitScroll(b * 7, 100);
          engine->MouseWheel((b & 8) ? 1 : -1, true);
          engine->KeyArrow(b & 16);
          break;
      }
    }
  }
  void ProcessPending() override {}
  // Every confirmation is answered as the last Escape byte or the end of input decided.
  bool Show(const std::string&, const std::string&, TMsgIcon, TMsgButtons) override {
    return confirm_;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int steps_ = 0;
  bool confirm_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Seven header bytes: the flags, then the global limit, missed count, question count,
  // right-answer setting, and a big-endian 16-bit length of the question bytes.
  if (size < 7) return 0;
  MemorySource source;
  source.settings.QuestsByOrder = data[0] & 1;
  source.settings.AnswersByOrder = data[0] & 2;
  source.settings.TimeLimitForAlTest = data[0] & 4;
  source.settings.NoLimitForInput = data[0] & 8;
  source.settings.GlobalTimeLimit = static_cast<std::int8_t>(data[1]);
  source.settings.MissedCount = static_cast<std::int8_t>(data[2]) % 5;
  source.settings.QuestsCount = data[3] % 6;
  source.settings.ShowRightAnswer = static_cast<std::int8_t>(data[4]);
  // data[5] = 1 and data[6] = 2 give 258 bytes, or fewer when the input ends sooner.
  const std::size_t qsize = std::min<std::size_t>(size - 7, data[5] * 256u + data[6]);
  TTestQuestion q;
  // The read's result is not checked; the three questions are built from whatever q holds
  // afterwards.
  ReadQuestionBytes(std::string_view(reinterpret_cast<const char*>(data + 7), qsize), q);
  for (int i = 0; i < 3; ++i) {
    source.questions.push_back(q);
    // Each copy is one kind further, wrapping at 5: kind 3 is followed by 4 and then 0. Time
    // limits after the first stay below 7, so per-question timers run out in few ticks.
    q.QuestType = static_cast<std::uint8_t>((q.QuestType + 1) % 5);  // 4: an unknown kind
    q.TimeLimit = static_cast<std::uint16_t>(q.TimeLimit % 7);
  }

  // Everything after the question bytes drives the loop.
  ByteLoop loop(data + 7 + qsize, size - 7 - qsize);
  TAnswersModel answers;
  THeadlessRightAnswer right;
  THeadlessResult result;
  THeadlessPresentation presentation;
  TSessionEngine engine(
      TSessionHost{&loop, &answers, &right, &result, &presentation, &loop, &answers});
  loop.engine = &engine;
  loop.answers = &answers;
  // Pressing OK in the answers model reports the answer to the engine.
  answers.SetOnOk([&] { engine.AnswerGiven(); });
  engine.RunAttempt(source);
  // Once the attempt returns, the mark must lie within 0..500 and no timer may still run.
  if (engine.Mark() < 0 || engine.Mark() > 500) __builtin_trap();
  if (engine.TimersRunning()) __builtin_trap();
  return 0;
}
