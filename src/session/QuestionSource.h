#pragma once
// Where an attempt's questions come from. The engine asks its source, in this
// order: the settings, title and bonus (once); the plan of the question list;
// then repeatedly the next question until there is none; after each question it
// settles the question's place, and hands over the outcome, the answer text and
// the mark. The local source (LocalQuestionSource.h) is a test archive with the
// planned slots; the network source is the client side of the network dialogue.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/TestTypes.h"
#include "session/QuestionSlots.h"
#include "session/SessionTypes.h"

namespace orv {

struct TAttemptStart {
  TTestSettings Settings;
  std::string Title;               // Windows-1251
  std::int32_t BonusSystem = 500;  // the mark of a completely right attempt
  // Questions the test has; Settings.QuestsCount is lowered to it. A network
  // source, which does not know the test, gives Settings.QuestsCount.
  std::int32_t QuestionCount = 0;
};

enum class TFetch : std::uint8_t {
  Question,    // `Question` holds the next question
  NoMore,      // the attempt ends
  Unreadable,  // the question could not be read: logged and passed over unjudged
};

struct TFetched {
  TFetch Kind = TFetch::NoMore;
  TTestQuestion Question;
  std::int32_t QuestIndex = -1;  // index in the test, when the source knows it
  // Unreadable: what went wrong. Question: an error raised while it was
  // fetched (an attachment that could not be kept), for the error handler;
  // the question is asked all the same. Windows-1251.
  std::string Error;
};

class TQuestionSource {
 public:
  virtual ~TQuestionSource() = default;

  // The settings, title and bonus of the attempt.
  virtual TAttemptStart BeginAttempt() = 0;
  // Plans `slots` for the attempt; settings.QuestsCount is already lowered.
  // Local: BuildQuestionOrder. Network: BuildCounting (places that only count
  // answered questions; SettleSlot then uses MarkFirstNewAnswered).
  virtual void PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) = 0;
  // The next question to ask.
  virtual TFetched NextQuestion(TQuestSlots& slots) = 0;
  // Records the outcome in the question's place, before the mark is updated
  // (so that the answered count includes an answered question).
  virtual void SettleSlot(TQuestSlots& slots, TAskResult outcome) = 0;
  // Hands over the outcome, the answer text and the current mark. False when
  // that failed (the network is gone): the engine tells the user and ends.
  virtual bool ReportOutcome(TAskResult outcome, const std::string& answerText,
                             std::int32_t mark) = 0;
  // Whether this outcome ends the attempt by itself. Local: interruption and
  // the whole test's time-out; network: the server decides, so only a lost
  // connection.
  virtual bool EndsAttempt(TAskResult outcome) const = 0;
  // The attempt is over (also after an interruption).
  virtual void EndAttempt() = 0;
};

}  // namespace orv
