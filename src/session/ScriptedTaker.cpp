/*
 * Plays a script into a running attempt without a window. Whenever the engine waits for a
 * question's outcome, RunUntil takes the next actions, lets their seconds pass through the
 * engine's timers, and performs them through the answers model or the engine until the question
 * ends. Any mismatch between the script and the question throws TTakeError naming the action and
 * the question. TScriptedAttempt wires the taker, the answers model and empty views to one engine.
 */
#include "session/ScriptedTaker.h"

#include <algorithm>

#include "model/Cp1251.h"

namespace orv {

void TScriptedTaker::Fail(const std::string& why) const {
  // next_ has already moved past the failing action, so it equals that action's number counted
  // from 1.
  throw TTakeError("action " + std::to_string(next_) + " (question " + std::to_string(questions_) +
                   " asked, \"" + Cp1251ToUtf8(engine_->Screen().QuestionText) + "\"): " + why);
}

void TScriptedTaker::RunUntil(const std::function<bool()>& done) {
  if (done()) return;
  ++questions_;  // the engine waits only for a question's outcome
  while (!done()) {
    if (next_ >= actions_.size())
      throw TTakeError("the actions ran out while question " + std::to_string(questions_) +
                       " waited for its answer");
    const TTakeAction& action = actions_[next_++];
    bool ended = false;
    // Each waited second ticks the whole test's timer and then the question's timer, checking done
    // after both, so a time-out during the wait drops the action.
    for (std::int32_t s = 0; s < action.Wait; ++s) {
      engine_->tmrGlobalTimeTimer();
      engine_->tmrLimitTimer();
      if (done()) {
        ended = true;
        break;
      }
    }
    if (!ended) Perform(action);
  }
}

void TScriptedTaker::Perform(const TTakeAction& action) {
  const TAnswersListModel& list = answers_.List();
  // Maps a number counted from 1 in the stored answers to its shown position, whatever order the
  // panels show.
  const auto positionOf = [&](std::int32_t number) {
    for (const TAnswerPanel& p : list.Panels())
      if (p.Stored == number - 1) return p.Position;
    Fail("the question has no answer " + std::to_string(number) + " (it has " +
         std::to_string(list.Count()) + ")");
  };
  switch (action.Action) {
    case TTakeAction::None: break;
    case TTakeAction::Choose: {
      if (answers_.Mode() != lmSingle && answers_.Mode() != lmMultiple)
        Fail(answers_.Mode() == lmInput ? "the answer is typed: use \"type\""
                                        : "the answers are put in order: use \"order\"");
      if (answers_.Mode() == lmSingle && action.Answers.size() > 1)
        Fail("only one answer can be chosen");
      std::vector<std::int32_t> numbers = action.Answers;
      // Sorting a copy exposes a repeated number as adjacent equal values, while the clicks still
      // follow the script's order.
      std::sort(numbers.begin(), numbers.end());
      if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        Fail("an answer is chosen twice");
      for (std::int32_t n : action.Answers) answers_.List().MouseDown(positionOf(n));
      if (action.Ok) answers_.PressOk();
      break;
    }
    case TTakeAction::Order: {
      if (answers_.Mode() != lmSequence) Fail("the answers are not put in order here");
      std::vector<std::int32_t> numbers = action.Answers;
      std::sort(numbers.begin(), numbers.end());
      for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != static_cast<std::int32_t>(i) + 1 ||
            numbers.size() != static_cast<std::size_t>(list.Count()))
          Fail("the order must name every answer once, 1 to " + std::to_string(list.Count()));
      // Picks each named answer and drops it on place i, top to bottom in script order.
      for (std::size_t i = 0; i < action.Answers.size(); ++i) {
        answers_.List().MouseDown(positionOf(action.Answers[i]));
        answers_.List().DropOn(static_cast<std::int32_t>(i));
      }
      if (action.Ok) answers_.PressOk();
      break;
    }
    case TTakeAction::Type:
      if (answers_.Mode() != lmInput)
        Fail("the answer is not typed here: use \"choose\" or \"order\"");
      answers_.SetInputText(action.Text);
      if (action.Ok) answers_.PressOk();
      break;
    case TTakeAction::Skip:
      if (!engine_->Screen().SkipEnabled) Fail("skipping is not possible here");
      engine_->btnSkipClick();
      break;
    case TTakeAction::Interrupt:
      // Only while KeyEscape runs does an OK/Cancel confirmation return true, so a confirmation
      // asked during it is accepted.
      confirming_ = true;
      engine_->KeyEscape();
      confirming_ = false;
      break;
  }
}

bool TScriptedTaker::Show(const std::string& text, const std::string&, TMsgIcon,
                          TMsgButtons buttons) {
  // Outside an Interrupt action, confirmations are declined; other messages are recorded and
  // acknowledged.
  if (buttons == TMsgButtons::OkCancel) return confirming_;
  messages_.push_back(text);
  return true;
}

TScriptedAttempt::TScriptedAttempt(std::vector<TTakeAction> actions)
    : Taker(std::move(actions), Answers),
      Engine(TSessionHost{.Loop = &Taker,
                          .Answers = &Answers,
                          .RightAnswer = &RightAnswer,
                          .Result = &Result,
                          .Presentation = &Presentation,
                          .Messages = &Taker,
                          .AnswersModel = &Answers}) {
  // Member order builds Taker before Engine, so Taker receives the engine afterwards; OK presses
  // from the answers model then reach AnswerGiven.
  Taker.SetEngine(&Engine);
  Answers.SetOnOk([this] { Engine.AnswerGiven(); });
}

}  // namespace orv
