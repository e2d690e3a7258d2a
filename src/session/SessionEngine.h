#pragma once
// The session engine: one attempt of one test-taker at one test, question by
// question, under the test's settings. It keeps the running mark, the attempt
// log and the statistics item. It reaches its windows only through the
// interfaces of SessionViews.h and waits only through TEventLoop, so the same
// engine runs under Qt and under a scripted test driver.
//
// The host delivers input as operations: clicks (btnSkipClick,
// btnInterruptClick, AnswerGiven), keys (KeyEscape, KeyArrow, MouseWheel) and
// the two one-second timers (tmrLimitTimer, tmrGlobalTimeTimer). Ticks count
// only while the engine waits for an answer (TimersRunning()); the
// presentation's timers are started with each wait and stopped after it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"
#include "model/UtilsUnit.h"
#include "session/EventLoop.h"
#include "session/QuestionSlots.h"
#include "session/QuestionSource.h"
#include "session/SessionTypes.h"
#include "session/SessionViews.h"
#include "statistics/StatItem.h"

namespace orv {

class TAnswersModel;

// The windows and the loop an engine works with; all must outlive it. Built
// with designated initialisers, so that a reordered member cannot bind a
// window to the wrong slot.
struct TSessionHost {
  TEventLoop* Loop = nullptr;
  TAnswersView* Answers = nullptr;
  TRightAnswerView* RightAnswer = nullptr;
  TResultView* Result = nullptr;
  TPresentation* Presentation = nullptr;
  TMessageBox* Messages = nullptr;
  // Optional: the answers model when the answers view is one, so that the
  // arrow keys and the wheel can scroll it.
  TAnswersModel* AnswersModel = nullptr;
};

// Who takes the test: the login window's captions and the values as typed.
struct TTakerInfo {
  std::string FIOCaption, FIO, OtherInfoCaption, OtherInfo;
};

// Where an attempt that was cut off stood, to go on from there
// (ResumeAttempt): the places' states in the planned order, the mark's sums,
// the clocks and the log as they were after the last settled question.
struct TResumeState {
  std::vector<TQuestState> SlotStates;
  std::int32_t Mark = 0;
  std::int32_t PrioritySurplus = 0;
  long double ScoreSum = 0;
  std::int32_t SkipsLeft = 0;
  std::int32_t ElapsedSeconds = 0;
  // The whole test's limit: seconds left (when it applies).
  std::int32_t LimitSecondsLeft = -1;
  // The question that was on the screen, asked again: seconds left of its
  // own limit (-1: its whole limit).
  std::int32_t QuestionSecondsLeft = -1;
  std::string Log;
  std::string DateOfTest;  // of the attempt's start (statistics text)
  // Logged first on going on (the break); may be empty.
  std::string BreakNote;
};

class TSessionEngine {
 public:
  explicit TSessionEngine(const TSessionHost& host);
  virtual ~TSessionEngine() = default;
  TSessionEngine(const TSessionEngine&) = delete;
  TSessionEngine& operator=(const TSessionEngine&) = delete;

  // --- Set by the program before an attempt ---
  void SetTaker(const TTakerInfo& taker) { taker_ = taker; }
  // lbMark is shown (option ShowPreMark).
  void SetShowPreMark(bool show);
  // Told after each change of Screen().
  void SetScreenObserver(std::function<void(const TTestingScreen&)> observer) {
    observer_ = std::move(observer);
  }

  // --- The attempt ---
  // Runs a whole attempt on the source: start, the loop over its questions,
  // the end (result window filled, statistics item completed). The result
  // window is not shown here; the main cycle does that.
  void RunAttempt(TQuestionSource& source);
  // Goes on with an attempt that was cut off: starts as RunAttempt does (the
  // source gives the same settings and plan), puts back `state`, then asks
  // the questions still open. When the whole test's time is already over,
  // the attempt ends at once as timed out.
  void ResumeAttempt(TQuestionSource& source, const TResumeState& state);
  // Told after each second counted against the whole test.
  void SetTickObserver(std::function<void()> observer) { tickObserver_ = std::move(observer); }
  // Told when a question has its outcome, before anything else is shown
  // (the right answer): the outcome, the answer text, its score and the
  // answer as it was left.
  using TJudgedObserver =
      std::function<void(TAskResult, const std::string&, long double, const TGivenAnswer&)>;
  void SetJudgedObserver(TJudgedObserver observer) { judgedObserver_ = std::move(observer); }
  // The clock of the log and of the attempt's start (the process's clock
  // when null): an attempt judged again from its journal keeps its times.
  void SetClock(const Clock* clock) { clock_ = clock; }

  // Shows one question, waits for its outcome, shows the right answer when
  // due. A network program may add to it (deleting received attachments).
  virtual TAskResult AskQuestion(const TTestQuestion& question);

  // --- Input from the host ---
  virtual void btnInterruptClick();  // also Esc; asks for confirmation
  void btnSkipClick();
  // The "ОК" button or Ctrl+Enter of the answers window: answered, but only
  // while the question has no outcome yet.
  void AnswerGiven();
  void tmrLimitTimer();
  virtual void tmrGlobalTimeTimer();
  void KeyEscape() { btnInterruptClick(); }
  // Up/Down arrows: scroll the answer panels by the small change.
  void KeyArrow(bool up);
  // A wheel turn (+1 away from the user, -1 towards) with the pointer inside
  // the answers window when `insideAnswers`.
  void MouseWheel(int direction, bool insideAnswers);
  // The program is told to end (a signal): the running attempt ends at once
  // as interrupted by the test-taker, without asking, and no further
  // question is asked, so the attempt can be stored before the program ends.
  void Stop();
  bool Stopping() const { return stopping_; }
  // An unhandled failure while the testing window runs: logged, media closed,
  // the attempt goes on.
  void HandleException(const std::string& message);
  // A failure that leaves everything else as it is (an attachment that does
  // not load): only logged, in the words of an unhandled one.
  void ReportFailure(const std::string& message);

  // --- Engine operations ---
  void FinishQuestion(TAskResult outcome);
  void WaitForAnswer();
  void SetTimeLimit(std::int32_t seconds);
  void PauseTimers(bool paused);
  void ResetMark(std::int32_t bonus);
  std::int32_t UpdateMark(long double score);
  std::int32_t AnsweredCount() const { return slots_.AnsweredCount(); }
  void AddToLog(std::string_view text);
  void ShowWait();
  void HideWait();
  void ShowQuestionText(const std::string& text);
  void ShowTakerInfo();
  void InitStatItem(std::int32_t bonus);

  // --- State ---
  const TTestSettings& Settings() const { return settings_; }
  bool WholeTestLimit() const { return wholeTestLimit_; }
  const std::string& TestTitle() const { return testTitle_; }
  const TQuestSlots& Slots() const { return slots_; }
  TAskResult Outcome() const { return outcome_; }
  std::int32_t BonusSystem() const { return bonusSystem_; }
  std::int32_t Mark() const { return mark_; }
  const std::string& LogText() const { return logText_; }
  const TStatItem& StatItem() const { return statItem_; }
  const TTestingScreen& Screen() const { return screen_; }
  std::int32_t LimitSecondsLeft() const { return limitTag_; }  // tmrLimit.Tag
  std::int32_t ElapsedSeconds() const { return globalTag_; }   // tmrGlobalTime.Tag
  std::int32_t SkipsLeft() const { return skipTag_; }          // btnSkip.Tag
  bool TimersRunning() const { return timersRunning_; }
  bool Interrupted() const { return interrupted_; }
  bool InAttempt() const { return inAttempt_; }
  // The running sums of the mark (UpdateMark), to put back on resuming.
  std::int32_t PrioritySurplus() const { return prioritySurplus_; }
  long double ScoreSum() const { return scoreSum_; }
  // The message box the engine shows its messages in, when the window that
  // owns it is made after the engine (a derived window's member).
  void SetMessages(TMessageBox* messages) { host_.Messages = messages; }

 protected:
  const TSessionHost& Host() const { return host_; }
  void ScreenChanged();

 private:
  void StartAttempt(TQuestionSource& source);
  void AskQuestions(TQuestionSource& source);
  // The log and the mark of an answered or timed-out question.
  void NoteAnswer(TAskResult result, const std::string& answerText, long double score);
  void EndAttempt(TQuestionSource& source);
  void SetSkipEnabled(bool enabled);
  void NoteInterrupted();
  LocalDateTime Now() const { return clock_ != nullptr ? clock_->Now() : CurrentClock().Now(); }

  TSessionHost host_;
  TTakerInfo taker_;
  std::function<void(const TTestingScreen&)> observer_;
  std::function<void()> tickObserver_;
  TJudgedObserver judgedObserver_;
  const Clock* clock_ = nullptr;

  TTestSettings settings_;
  bool wholeTestLimit_ = false;
  std::string testTitle_;
  TQuestSlots slots_;
  TAskResult outcome_ = arNone;
  std::int32_t bonusSystem_ = 500;
  std::int32_t curPriority_ = 1;
  std::int32_t prioritySurplus_ = 0;
  long double scoreSum_ = 0;
  std::int32_t mark_ = 0;
  std::string logText_;
  TStatItem statItem_;
  TTestingScreen screen_;

  std::int32_t limitTag_ = -1;
  std::int32_t globalTag_ = 0;
  std::int32_t skipTag_ = 0;
  bool timersRunning_ = false;
  bool questionOpen_ = false;  // a question may take an outcome (its wait is due or running)
  bool interrupted_ = false;
  bool inAttempt_ = false;
  bool stopping_ = false;
  std::int32_t resumedQuestionLimit_ = -1;  // for the first question after ResumeAttempt
};

// Rounds to the nearest integer, an exact half to the even neighbour.
std::int64_t RoundHalfEven(long double value);

}  // namespace orv
