/*
 * Serves a local attempt's questions from an open test archive. BeginAttempt reads the title and
 * settings and turns attachment extraction on, PlanQuestions lays out the slots, NextQuestion
 * reads each planned question, SettleSlot marks its place, and EndAttempt turns extraction off
 * again. RunTest opens the archive and runs one attempt on such a source.
 */
#include "session/LocalQuestionSource.h"

#include <algorithm>

#include "model/Cp1251.h"
#include "model/TestToolsUnit.h"
#include "session/SessionTexts.h"

namespace orv {

TLocalQuestionSource::TLocalQuestionSource(TTestArchive& archive, const TLocalOptions& options)
    : archive_(archive), options_(options) {}

TAttemptStart TLocalQuestionSource::BeginAttempt() {
  TAttemptStart start;
  start.Title = archive_.GetCaption();
  // When the global settings are chosen, they replace the test's own settings entirely.
  start.Settings = options_.UseGlobalSettings ? options_.GlobalSettings : archive_.ReadSettings();
  start.BonusSystem = options_.BonusSystem;
  // A negative count from the archive becomes 0, so planning yields no places.
  questCount_ = std::max(archive_.QuestCount(), 0);
  start.QuestionCount = questCount_;
  current_ = -1;
  archive_.SetExtractAttaches(true);
  return start;
}

void TLocalQuestionSource::PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) {
  slots.BuildQuestionOrder(settings.QuestsCount, settings.QuestsByOrder, questCount_);
}

TFetched TLocalQuestionSource::NextQuestion(TQuestSlots& slots) {
  TFetched next;
  current_ = slots.NextQuestion();
  next.QuestIndex = current_;
  if (current_ < 0) return next;
  const std::uint8_t code = archive_.ReadQuestion(current_, next.Question);
  // Marking the place unreadable stops NextQuestion from returning it again. A code with no text
  // of its own falls back to the text for code 2.
  if (code != 0) {
    slots.SetQuestState(current_, qsUnreadable);
    next.Kind = TFetch::Unreadable;
    next.Error = ZipErrorText(code);
    if (next.Error.empty()) next.Error = ZipErrorText(2);  // unknown error
    return next;
  }
  next.Kind = TFetch::Question;
  return next;
}

void TLocalQuestionSource::SettleSlot(TQuestSlots& slots, TAskResult outcome) {
  // A question that timed out counts as answered; any other outcome, such as an interruption,
  // leaves the place as it was.
  if (outcome == arAnswered || outcome == arQuestTimeOut)
    slots.SetQuestState(current_, qsAnswered);
  else if (outcome == arSkipped)
    slots.SetQuestState(current_, qsSkipped);
}

bool TLocalQuestionSource::EndsAttempt(TAskResult outcome) const {
  return outcome == arInterrupted || outcome == arTestTimeOut || outcome == arDisconnected;
}

void TLocalQuestionSource::EndAttempt() {
  archive_.SetExtractAttaches(false);
}

bool RunTest(TSessionEngine& engine, TTestArchive& archive, TPasswordLookup& passwords,
             const TLocalOptions& options, TMessageBox& messages, const std::string& fileName,
             const std::function<void(TQuestionSource&)>& run) {
  if (fileName.empty()) return false;
  // The password is looked up by the same full name the archive is opened with.
  if (archive.Open(fileName, passwords.PasswordFor(fileName)) != 0) {
    // The name is the system's (UTF-8); the message is in the suite's code page.
    messages.Show(FormatText(session_texts::kCannotReadTest, Utf8ToCp1251(fileName)),
                  std::string(session_texts::kCaptionError), TMsgIcon::Error, TMsgButtons::Ok);
    return false;
  }
  TLocalQuestionSource source(archive, options);
  if (run)
    run(source);
  else
    engine.RunAttempt(source);
  return true;
}

}  // namespace orv
