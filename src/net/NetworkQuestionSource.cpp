/*
 * Adapts the client transferer to the session engine's question source. BeginAttempt takes the
 * settings and question count the server sent, NextQuestion asks the server for each question, and
 * ReportOutcome sends each outcome back. When an engine is given, each report also carries its
 * running sums and only the log text added since the last report. holdsFiles_ records whether the
 * current question's attachments are on disk, so each set is deleted before the next fetch or at
 * the end. RunNetworkAttempt chooses between a fresh run and a resumed one built by ResumeStateOf.
 */
#include "net/NetworkQuestionSource.h"

#include <algorithm>

#include "model/UtilsUnit.h"
#include "session/SessionTexts.h"

namespace orv {

TNetworkQuestionSource::TNetworkQuestionSource(TClientTransferer& client, std::string title,
                                               const TSessionEngine* engine)
    : client_(client), title_(std::move(title)), engine_(engine) {
  // The server holds the log of a continued attempt up to the break.
  if (client_.Resume) logReported_ = client_.Resume->Log.size();
}

TAttemptStart TNetworkQuestionSource::BeginAttempt() {
  TAttemptStart start;
  start.Settings = client_.Settings;
  start.Title = title_;
  start.BonusSystem = client_.NetSettings.BonusSystem;
  // The server has already cut the count to the test's questions.
  start.QuestionCount = client_.Settings.QuestsCount;
  return start;
}

void TNetworkQuestionSource::PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) {
  // The slots only count answers, one per question the server will send.
  slots.BuildCounting(settings.QuestsCount);
}

TFetched TNetworkQuestionSource::NextQuestion(TQuestSlots&) {
  // The previous question's files are deleted before the next request replaces client_.Question.
  if (holdsFiles_) client_.DeleteAttachments(client_.Question);
  holdsFiles_ = false;
  TFetched fetched;
  if (!client_.RequestQuestion()) return fetched;  // NoMore
  holdsFiles_ = true;
  fetched.Kind = TFetch::Question;
  fetched.Question = client_.Question;
  fetched.Error = client_.AttachError;
  return fetched;
}

void TNetworkQuestionSource::SettleSlot(TQuestSlots& slots, TAskResult outcome) {
  // Only an answer or a question timeout takes a slot; other outcomes, such as a skip, leave it
  // open.
  if (outcome == arAnswered || outcome == arQuestTimeOut) slots.MarkFirstNewAnswered();
}

bool TNetworkQuestionSource::ReportOutcome(TAskResult outcome, const std::string& answerText,
                                           std::int32_t mark) {
  // Interrupt runs before SendAnswer, so the reset reaches the server ahead of the report.
  if (outcome == arInterrupted) client_.Interrupt();
  if (engine_ == nullptr) return client_.SendAnswer(outcome, answerText, mark);
  const std::string& log = engine_->LogText();
  // Only the log after logReported_ is sent: with 120 bytes reported and a 150-byte log, the last
  // 30 go. If the log is shorter than what was reported, the whole log is sent.
  const TAnswerTally tally{engine_->ScoreSum(), engine_->PrioritySurplus(),
                           logReported_ <= log.size() ? log.substr(logReported_) : log};
  logReported_ = log.size();
  return client_.SendAnswer(outcome, answerText, mark, &tally);
}

void TNetworkQuestionSource::EndAttempt() {
  if (holdsFiles_) client_.DeleteAttachments(client_.Question);
  holdsFiles_ = false;
}

TResumeState ResumeStateOf(const TResumeBlock& b, std::int32_t questionCount) {
  TResumeState state;
  // The count of answered slots is held to [0, questionCount]. Answered 12 with 10 questions marks
  // 10 slots, and a negative value marks none.
  const std::int32_t answered = std::clamp(b.Answered, 0, std::max(0, questionCount));
  state.SlotStates.assign(static_cast<std::size_t>(answered), qsAnswered);
  state.Mark = b.Mark;
  state.PrioritySurplus = b.PrioritySurplus;
  state.ScoreSum = b.ScoreSum;
  state.SkipsLeft = b.SkipsLeft;
  // A negative elapsed time is read as 0; the other counters are taken as they came.
  state.ElapsedSeconds = std::max(0, b.ElapsedSeconds);
  state.LimitSecondsLeft = b.LimitSecondsLeft;
  state.QuestionSecondsLeft = b.QuestionSecondsLeft;
  state.Log = b.Log;
  state.BreakNote =
      FormatText(b.BreakCounts ? session_texts::kBreakNoteCounted : session_texts::kBreakNote,
                 static_cast<int>(b.BreakSeconds));
  return state;
}

void RunNetworkAttempt(TSessionEngine& engine, TClientTransferer& client,
                       const std::string& title) {
  TNetworkQuestionSource source(client, title, &engine);
  if (client.Resume)
    engine.ResumeAttempt(source, ResumeStateOf(*client.Resume, client.Settings.QuestsCount));
  else
    engine.RunAttempt(source);
}

}  // namespace orv
