#pragma once
// The local question source: a test archive and the planned question list.
// And RunTest: one local attempt on a test file, as Kestrel runs it.

#include <cstdint>
#include <functional>
#include <string>

#include "session/QuestionSource.h"
#include "session/SessionEngine.h"
#include "session/TestArchive.h"

namespace orv {

// The options a local attempt reads.
struct TLocalOptions {
  bool UseGlobalSettings = false;
  TTestSettings GlobalSettings;  // used when UseGlobalSettings
  std::int32_t BonusSystem = 500;
};

class TLocalQuestionSource : public TQuestionSource {
 public:
  // The archive must already be open.
  TLocalQuestionSource(TTestArchive& archive, const TLocalOptions& options);

  TAttemptStart BeginAttempt() override;
  void PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) override;
  TFetched NextQuestion(TQuestSlots& slots) override;
  void SettleSlot(TQuestSlots& slots, TAskResult outcome) override;
  bool ReportOutcome(TAskResult, const std::string&, std::int32_t) override { return true; }
  bool EndsAttempt(TAskResult outcome) const override;
  void EndAttempt() override;

 private:
  TTestArchive& archive_;
  TLocalOptions options_;
  std::int32_t questCount_ = 0;
  std::int32_t current_ = -1;
};

// Opens the test with the remembered password and runs one attempt. False at
// once for an empty name; false after the message "Не удается прочитать тест"
// when it cannot be opened. `run`, when given, runs the attempt on the source
// instead of engine.RunAttempt (a journal wraps it, an attempt goes on).
bool RunTest(TSessionEngine& engine, TTestArchive& archive, TPasswordLookup& passwords,
             const TLocalOptions& options, TMessageBox& messages, const std::string& fileName,
             const std::function<void(TQuestionSource&)>& run = {});

}  // namespace orv
