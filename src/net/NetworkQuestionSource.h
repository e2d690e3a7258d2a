#pragma once
// The network question source: an attempt whose questions come from the
// server through the client transferer. The server plans the questions and
// decides when the attempt ends; the engine's places only count answers.
// Received attachment files are deleted when the next question is fetched and
// when the attempt ends.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/ClientTransferer.h"
#include "session/QuestionSource.h"
#include "session/SessionEngine.h"

namespace orv {

class TNetworkQuestionSource : public TQuestionSource {
 public:
  // After ChooseTest succeeded; `title` is the test's title as chosen.
  // `engine`, when given, is the engine that runs the attempt: its running
  // sums and log go with each report, for a server that keeps them
  // (ResumeExtension.h).
  TNetworkQuestionSource(TClientTransferer& client, std::string title,
                         const TSessionEngine* engine = nullptr);

  TAttemptStart BeginAttempt() override;
  void PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) override;
  TFetched NextQuestion(TQuestSlots& slots) override;
  void SettleSlot(TQuestSlots& slots, TAskResult outcome) override;
  // An interruption first cuts short whatever is still in flight (an mkReset
  // reaches the server only then), then reports as usual.
  bool ReportOutcome(TAskResult outcome, const std::string& answerText, std::int32_t mark) override;
  // Only a lost connection ends the attempt here; otherwise the server does.
  bool EndsAttempt(TAskResult outcome) const override { return outcome == arDisconnected; }
  void EndAttempt() override;

 private:
  TClientTransferer& client_;
  std::string title_;
  const TSessionEngine* engine_;
  bool holdsFiles_ = false;
  std::size_t logReported_ = 0;  // bytes of the engine's log the server has
};

// Where a held attempt stood, as the engine puts it back.
TResumeState ResumeStateOf(const TResumeBlock& block, std::int32_t questionCount);

// Runs the attempt the last ChooseTest began: from where it stood when the
// server continues a held attempt, from the start otherwise.
void RunNetworkAttempt(TSessionEngine& engine, TClientTransferer& client, const std::string& title);

// The engine of a network attempt: each tick of the attempt's clock also
// counts a second of the transferer, which every report carries.
class TNetworkSessionEngine : public TSessionEngine {
 public:
  TNetworkSessionEngine(const TSessionHost& host, TClientTransferer& client)
      : TSessionEngine(host), client_(&client) {}
  // A program whose window (and engine) is made before its connection: the
  // transferer is set once the connection is up, and cleared before it goes.
  explicit TNetworkSessionEngine(const TSessionHost& host) : TSessionEngine(host) {}
  void SetClient(TClientTransferer* client) { client_ = client; }

  void tmrGlobalTimeTimer() override {
    if (TimersRunning() && client_ != nullptr) client_->CountSecond();
    TSessionEngine::tmrGlobalTimeTimer();
  }

 private:
  TClientTransferer* client_ = nullptr;
};

}  // namespace orv
