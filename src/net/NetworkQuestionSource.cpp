#include "net/NetworkQuestionSource.h"

namespace orv {

TNetworkQuestionSource::TNetworkQuestionSource(TClientTransferer& client, std::string title)
    : client_(client), title_(std::move(title)) {}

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
  slots.BuildCounting(settings.QuestsCount);
}

TFetched TNetworkQuestionSource::NextQuestion(TQuestSlots&) {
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
  if (outcome == arAnswered || outcome == arQuestTimeOut) slots.MarkFirstNewAnswered();
}

bool TNetworkQuestionSource::ReportOutcome(TAskResult outcome, const std::string& answerText,
                                           std::int32_t mark) {
  if (outcome == arInterrupted) client_.Interrupt();
  return client_.SendAnswer(outcome, answerText, mark);
}

void TNetworkQuestionSource::EndAttempt() {
  if (holdsFiles_) client_.DeleteAttachments(client_.Question);
  holdsFiles_ = false;
}

}  // namespace orv
