/*
 * Runs one attempt of one test-taker through a question source. StartAttempt fixes the settings,
 * the skip count, the mark sums and the statistics item, and then lets the source plan its places.
 * AskQuestions loops: fetch, ask, settle the place, log and mark, report the outcome. EndAttempt
 * copies the mark, the duration and the log to the result view. Input handlers and timer ticks run
 * inside the event loop that WaitForAnswer spins, and they reach the loop only through
 * FinishQuestion, which keeps the first outcome. Every change of screen_ is pushed to the observer
 * through ScreenChanged.
 */
#include "session/SessionEngine.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <exception>
#include <limits>

#include "model/UtilsUnit.h"
#include "session/AnswersModel.h"
#include "session/SessionTexts.h"

namespace orv {

namespace t = session_texts;

// Non-finite input gives 0. The rounding mode is switched to nearest, where nearbyintl sends ties
// to the even neighbour, and is then restored, so the caller's mode is left as it was. For
// example, 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Results beyond the int64 range saturate at
// either end instead of overflowing the cast.
std::int64_t RoundHalfEven(long double value) {
  if (!std::isfinite(value)) return 0;
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const long double r = std::nearbyintl(value);
  std::fesetround(mode);
  constexpr long double kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
  if (r >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (r <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

namespace {
// Saturates at the int32 bounds rather than wrapping, so a huge mean becomes INT32_MAX instead of
// a negative mark.
std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

// host_ is a copy of the struct, so only the pointers are copied; the windows and the loop must
// outlive the engine. The mark reads as undefined until a first answer sets it.
TSessionEngine::TSessionEngine(const TSessionHost& host) : host_(host) {
  screen_.MarkText = t::kMarkUndefined;
}

// With no observer set, screen changes are only stored.
void TSessionEngine::ScreenChanged() {
  if (observer_) observer_(screen_);
}

void TSessionEngine::SetShowPreMark(bool show) {
  screen_.MarkVisible = show;
  ScreenChanged();
}

// --- The attempt ---

void TSessionEngine::RunAttempt(TQuestionSource& source) {
  StartAttempt(source);
  AskQuestions(source);
  EndAttempt(source);
}

// StartAttempt runs first because it replans the places and zeroes the sums; the saved values then
// overwrite what it set.
void TSessionEngine::ResumeAttempt(TQuestionSource& source, const TResumeState& state) {
  StartAttempt(source);
  // By position: a network attempt's places all hold the index -1.
  for (std::size_t i = 0; i < state.SlotStates.size(); ++i)
    if (state.SlotStates[i] != qsNew) slots_.SetStateAt(i, state.SlotStates[i]);
  mark_ = state.Mark;
  prioritySurplus_ = state.PrioritySurplus;
  scoreSum_ = state.ScoreSum;
  // With nothing answered, the mark text stays undefined, as ShowTakerInfo left it.
  if (AnsweredCount() > 0) {
    screen_.MarkText = FormatText(t::kMarkFormat, static_cast<int>(mark_));
    ScreenChanged();
  }
  // A value of -1 means unlimited skips, so the button stays enabled; only 0 disables it.
  skipTag_ = state.SkipsLeft;
  SetSkipEnabled(skipTag_ != 0);
  globalTag_ = state.ElapsedSeconds;
  // An empty saved date keeps the one InitStatItem has just taken from the clock.
  if (!state.DateOfTest.empty()) statItem_.DateOfTest = state.DateOfTest;
  // An attempt cut off before it reported anything keeps the start line.
  if (!state.Log.empty()) logText_ = state.Log;
  if (!state.BreakNote.empty()) AddToLog(state.BreakNote);
  screen_.Notice = t::kResumedNotice;
  ScreenChanged();
  if (wholeTestLimit_) {
    if (state.LimitSecondsLeft <= 0) {
      AddToLog(t::kLogTestTimeOut);
      // A source that does not end the attempt by itself (the server
      // decides) is told, and then has no question left.
      if (source.EndsAttempt(arTestTimeOut) ||
          !source.ReportOutcome(arTestTimeOut, std::string(), mark_)) {
        EndAttempt(source);
        return;
      }
      AskQuestions(source);
      EndAttempt(source);
      return;
    }
    // The bar goes on from where it stood.
    SetTimeLimit(std::min(state.LimitSecondsLeft, settings_.GlobalTimeLimit));
    screen_.TimeLimitMax = settings_.GlobalTimeLimit;
    screen_.TimeLimitPosition = settings_.GlobalTimeLimit - limitTag_;
    ScreenChanged();
  }
  // Read and cleared by the next AskQuestion, so only the first question asked after the break
  // gets the shortened limit.
  resumedQuestionLimit_ = state.QuestionSecondsLeft;
  AskQuestions(source);
  EndAttempt(source);
}

// The stop flag is checked before each fetch, so a Stop that arrives between questions logs one
// interruption and asks nothing more.
void TSessionEngine::AskQuestions(TQuestionSource& source) {
  for (;;) {
    if (stopping_) {
      // Stopped between questions (or on the right-answer window).
      NoteInterrupted();
      break;
    }
    TFetched next = source.NextQuestion(slots_);
    if (slots_.OnlySkippedLeft()) SetSkipEnabled(false);
    if (next.Kind == TFetch::NoMore) break;
    // An unreadable question is logged with its index counted from 1. It is neither asked nor
    // settled nor reported, and the loop goes on to the next.
    if (next.Kind == TFetch::Unreadable) {
      AddToLog(
          FormatText(t::kLogUnreadableQuestion, static_cast<int>(next.QuestIndex + 1), next.Error));
      continue;
    }
    // A question fetched with an error text is still asked, after the error is logged and the
    // media is closed.
    if (!next.Error.empty()) HandleException(next.Error);
    const TAskResult result = AskQuestion(next.Question);
    ShowWait();
    // On a lost connection the loop leaves without settling the place or reporting the outcome.
    if (result == arDisconnected) break;
    // The place is settled before the mark is updated, so AnsweredCount in UpdateMark already
    // reflects this settlement.
    source.SettleSlot(slots_, result);
    std::string answerText;
    switch (result) {
      case arAnswered:
      case arQuestTimeOut:
        answerText = host_.Answers->AnswerText();
        NoteAnswer(result, answerText, host_.Answers->Score());
        break;
      case arSkipped: AddToLog(t::kLogSkipped); break;
      case arInterrupted: NoteInterrupted(); break;
      case arTestTimeOut: AddToLog(t::kLogTestTimeOut); break;
      default: break;
    }
    // A failed report shows a message and ends the loop; EndAttempt still runs in the caller.
    if (!source.ReportOutcome(result, answerText, mark_)) {
      host_.Messages->Show(std::string(t::kServerFailure), std::string(t::kCaptionError),
                           TMsgIcon::Error, TMsgButtons::Ok);
      break;
    }
    if (source.EndsAttempt(result)) break;
  }
}

// The timeout line is written before the mark, so the log reads timeout, answer, then preliminary
// mark.
void TSessionEngine::NoteAnswer(TAskResult result, const std::string& answerText,
                                long double score) {
  if (result == arQuestTimeOut) AddToLog(t::kLogQuestTimeOut);
  mark_ = UpdateMark(score);
  screen_.MarkText = FormatText(t::kMarkFormat, static_cast<int>(mark_));
  ScreenChanged();
  AddToLog(FormatText(t::kLogUserAnswer, answerText));
  AddToLog(FormatText(t::kLogPreMark, static_cast<int>(mark_)));
}

// The interruption is recorded in three places: the engine flag, the result view and the
// statistics item.
void TSessionEngine::NoteInterrupted() {
  AddToLog(t::kLogInterrupted);
  interrupted_ = true;
  host_.Result->SetInterrupted(true);
  statItem_.Interrupt = YesNoText(true);
}

// If no question is open, FinishQuestion does nothing; the flag is then caught by AskQuestions or,
// inside AskQuestion, just before the wait.
void TSessionEngine::Stop() {
  stopping_ = true;
  FinishQuestion(arInterrupted);
}

void TSessionEngine::StartAttempt(TQuestionSource& source) {
  inAttempt_ = true;
  const TAttemptStart start = source.BeginAttempt();
  testTitle_ = start.Title;
  ShowWait();
  settings_ = start.Settings;
  // The planned count never exceeds the questions the source has. For example, if the settings ask
  // for 30 and the test has 20, the count is 20.
  settings_.QuestsCount = std::min(start.QuestionCount, settings_.QuestsCount);
  // A negative MissedCount means unlimited skips (-1). Otherwise the count is capped at the
  // question count.
  skipTag_ =
      settings_.MissedCount < 0 ? -1 : std::min(settings_.MissedCount, settings_.QuestsCount);
  SetSkipEnabled(skipTag_ != 0);
  // ResetMark must come before InitStatItem, which records bonusSystem_.
  ResetMark(start.BonusSystem);
  interrupted_ = false;
  ShowTakerInfo();
  globalTag_ = 0;
  InitStatItem(bonusSystem_);
  // A global limit below 1 can never be a whole-test limit; AskQuestion then treats it as
  // per-question (-1) or none (0).
  if (settings_.GlobalTimeLimit < 1) {
    wholeTestLimit_ = false;
  } else {
    wholeTestLimit_ = settings_.TimeLimitForAlTest;
  }
  // -1 disables the bar until AskQuestion sets a per-question limit.
  SetTimeLimit(wholeTestLimit_ ? settings_.GlobalTimeLimit : -1);
  screen_.QuestionsCount.clear();
  screen_.Notice.clear();
  host_.Presentation->ShowInfoPanel();
  AddToLog(t::kLogStart);
  // Planning is last, so the source sees the settings with the capped question count.
  source.PlanQuestions(slots_, settings_);
}

// The duration is the count of seconds ticked by tmrGlobalTimeTimer, which ticks only during
// waits.
void TSessionEngine::EndAttempt(TQuestionSource& source) {
  HideWait();
  host_.Presentation->HideInfoPanel();
  source.EndAttempt();
  host_.Result->SetMark(mark_);
  host_.Result->SetDuration(globalTag_);
  host_.Result->SetLog(logText_);
  statItem_.TimeOfTest = StatDurationText(globalTag_);
  statItem_.Mark = std::to_string(mark_);
  statItem_.LogOfTest = logText_;
  inAttempt_ = false;
}

TAskResult TSessionEngine::AskQuestion(const TTestQuestion& question) {
  // The number shown is answered + 1, out of the capped planned count.
  screen_.QuestionsCount = FormatText(t::kQuestionOfFormat, static_cast<int>(AnsweredCount() + 1),
                                      static_cast<int>(settings_.QuestsCount));
  ScreenChanged();
  curPriority_ = question.Priority;
  AddToLog("");
  AddToLog(FormatText(t::kLogQuestionAsked, question.Text));
  AddToLog(FormatText(t::kLogPriority, static_cast<int>(question.Priority)));
  ShowQuestionText(DecodeLineBreaks(question.Text));
  if (question.AttachType != atNone) {
    // An attachment that cannot be shown must not end the attempt.
    try {
      host_.Presentation->ShowQuestAttach(question.AttachType, question.AttachFile,
                                          question.Attach);
    } catch (const std::exception& e) {
      HandleException(e.what());
    }
  }
  host_.Answers->SetAnswers(question.Answers, !settings_.AnswersByOrder, question.QuestType);
  HideWait();
  // outcome_ is cleared before questionOpen_ is set, so FinishQuestion accepts the first outcome
  // of this question only.
  outcome_ = arNone;
  questionOpen_ = true;
  host_.Presentation->ShowQuestionAndAnswers();
  // Per-question limit: GlobalTimeLimit of -1 uses the question's own limit; another nonzero value
  // applies the same limit to each question, with none for typed answers when NoLimitForInput is
  // set; 0 means no limit.
  if (!wholeTestLimit_) {
    if (settings_.GlobalTimeLimit == -1) {
      SetTimeLimit(question.TimeLimit);
    } else if (settings_.GlobalTimeLimit != 0) {
      SetTimeLimit(settings_.GlobalTimeLimit);
      if (settings_.NoLimitForInput && question.QuestType == qtInput) SetTimeLimit(-1);
    } else {
      SetTimeLimit(-1);
    }
    // Asked again after a break: its own limit goes on where it stood.
    if (resumedQuestionLimit_ > 0 && limitTag_ > resumedQuestionLimit_) {
      const std::int32_t full = limitTag_;
      SetTimeLimit(resumedQuestionLimit_);
      screen_.TimeLimitMax = full;
      screen_.TimeLimitPosition = full - limitTag_;
      ScreenChanged();
    }
  }
  resumedQuestionLimit_ = -1;
  PauseTimers(false);
  // A Stop that came before the wait closes the question at once, so the wait below returns
  // straight away.
  if (stopping_) FinishQuestion(arInterrupted);
  WaitForAnswer();
  // Timers count only during the wait, so time spent showing the right answer or the wait screen
  // is not charged.
  PauseTimers(true);
  const TAskResult result = outcome_;
  questionOpen_ = false;
  // The observer hears the outcome before the right-answer window appears.
  if (judgedObserver_)
    judgedObserver_(result, host_.Answers->AnswerText(), host_.Answers->Score(),
                    host_.Answers->Given());
  if (!wholeTestLimit_) SetTimeLimit(-1);
  host_.Presentation->StopMedia();
  host_.Presentation->HideQuestionAndAnswers();
  // The right answer is shown only for an answered or timed-out question, and never while
  // stopping.
  if ((result == arAnswered || result == arQuestTimeOut) && settings_.ShowRightAnswer != 0 &&
      !stopping_)
    host_.RightAnswer->ShowRightAnswer(question.Answers, settings_.ShowRightAnswer,
                                       question.QuestType, host_.Answers->Score());
  return result;
}

// --- Input ---

void TSessionEngine::btnInterruptClick() {
  // Ignored when no question is open or one already has an outcome. After the dialog,
  // FinishQuestion checks again, so a timeout that comes while the dialog is open still wins.
  if (!questionOpen_ || outcome_ != arNone) return;
  const bool ok =
      host_.Messages->Show(std::string(t::kConfirmInterrupt), std::string(t::kCaptionWarning),
                           TMsgIcon::Question, TMsgButtons::OkCancel);
  if (ok) FinishQuestion(arInterrupted);
}

void TSessionEngine::btnSkipClick() {
  // A disabled button, or a question that already has an outcome, ignores the click.
  if (!questionOpen_ || outcome_ != arNone || !screen_.SkipEnabled) return;
  // With unlimited skips (-1) nothing is counted down.
  if (skipTag_ > 0) {
    --skipTag_;
    if (skipTag_ == 0) SetSkipEnabled(false);
  }
  FinishQuestion(arSkipped);
}

void TSessionEngine::AnswerGiven() {
  FinishQuestion(arAnswered);
}

void TSessionEngine::tmrLimitTimer() {
  // No effect while the timers are paused or no limit is set (a negative value).
  if (!timersRunning_ || limitTag_ < 0) return;
  --limitTag_;
  // The position is how much of the limit has been used, kept within 0..max; with max 60 and 59
  // seconds left it is 1.
  screen_.TimeLimitPosition = std::clamp(screen_.TimeLimitMax - limitTag_, 0, screen_.TimeLimitMax);
  ScreenChanged();
  // Reaching zero closes the question as a test timeout or a question timeout, depending on which
  // limit runs.
  if (limitTag_ == 0) FinishQuestion(wholeTestLimit_ ? arTestTimeOut : arQuestTimeOut);
}

void TSessionEngine::tmrGlobalTimeTimer() {
  if (!timersRunning_) return;
  ++globalTag_;
  if (tickObserver_) tickObserver_();
}

void TSessionEngine::KeyArrow(bool up) {
  // Answers typed into the input mode are not scrolled by the arrow keys.
  if (host_.AnswersModel != nullptr && host_.AnswersModel->Mode() != lmInput)
    host_.AnswersModel->ScrollStep(up);
}

void TSessionEngine::MouseWheel(int direction, bool insideAnswers) {
  if (insideAnswers && host_.AnswersModel != nullptr && host_.AnswersModel->ScrollBar().Enabled)
    host_.AnswersModel->Wheel(direction);
}

void TSessionEngine::ReportFailure(const std::string& message) {
  AddToLog(FormatText(t::kLogException, message));
}

// The failure is logged before the media is closed, and any exception from closing is swallowed so
// the attempt goes on.
void TSessionEngine::HandleException(const std::string& message) {
  ReportFailure(message);
  try {
    host_.Presentation->CloseMedia();
  } catch (...) {
    // A player that fails to close is left as it is.
  }
}

// --- Operations ---

void TSessionEngine::FinishQuestion(TAskResult outcome) {
  // The first outcome of a question is the one that counts.
  if (!questionOpen_ || outcome_ != arNone) return;
  outcome_ = outcome;
}

void TSessionEngine::WaitForAnswer() {
  // The loop dispatches clicks and timer ticks until one of them sets an outcome through
  // FinishQuestion.
  host_.Loop->RunUntil([this] { return outcome_ != arNone; });
}

// A zero or negative value hides the bar and gives it a maximum of 0. A negative value also stops
// tmrLimitTimer from counting.
void TSessionEngine::SetTimeLimit(std::int32_t seconds) {
  limitTag_ = seconds;
  screen_.TimeLimitMax = std::max(0, seconds);
  screen_.TimeLimitPosition = 0;
  screen_.TimeLimitEnabled = seconds > 0;
  ScreenChanged();
}

void TSessionEngine::PauseTimers(bool paused) {
  timersRunning_ = !paused;
  host_.Presentation->PauseTimers(paused);
}

void TSessionEngine::ResetMark(std::int32_t bonus) {
  bonusSystem_ = bonus;
  prioritySurplus_ = 0;
  scoreSum_ = 0;
  mark_ = 0;
}

std::int32_t TSessionEngine::UpdateMark(long double score) {
  const std::int32_t p = curPriority_;
  const std::int64_t d = static_cast<std::int64_t>(AnsweredCount()) + prioritySurplus_ + p - 1;
  const long double weighted = score * bonusSystem_ * p;
  // Questions of priority 0 weigh nothing; while only such are answered the
  // mean is undefined and the mark stays as it was.
  const std::int32_t result =
      d > 0 ? ClampToInt32(RoundHalfEven(
                  (static_cast<long double>(RoundHalfEven(scoreSum_)) + weighted) / d))
            : mark_;
  // The sums are updated after the mark is computed. A question of priority 0 lowers the surplus
  // by 1 and adds nothing to scoreSum_.
  prioritySurplus_ += p - 1;
  scoreSum_ += weighted;
  return result;
}

// An empty text adds a bare CRLF with no timestamp, which separates the questions in the log.
// Other lines get the clock's time and a space.
void TSessionEngine::AddToLog(std::string_view text) {
  if (text.empty()) {
    logText_ += "\r\n";
    return;
  }
  logText_ += StatTimeText(Now());
  logText_ += ' ';
  logText_ += DecodeLineBreaks(text);
  logText_ += "\r\n";
}

void TSessionEngine::ShowWait() {
  screen_.WaitShown = true;
  ScreenChanged();
  // Pending events are processed, so the wait indicator is painted before the blocking work that
  // follows.
  host_.Loop->ProcessPending();
}

void TSessionEngine::HideWait() {
  screen_.WaitShown = false;
  ScreenChanged();
  host_.Loop->ProcessPending();
}

void TSessionEngine::ShowQuestionText(const std::string& text) {
  screen_.QuestionText = text;
  ScreenChanged();
}

// Resets the mark text to undefined and clears the interrupted state in the result view for the
// new attempt.
void TSessionEngine::ShowTakerInfo() {
  host_.Result->SetFIO(taker_.FIO);
  host_.Result->SetOtherInfo(taker_.OtherInfo);
  host_.Result->SetOtherInfoCaption(taker_.OtherInfoCaption);
  host_.Result->SetTestName(testTitle_);
  host_.Result->SetInterrupted(false);
  screen_.FIOCaption = taker_.FIOCaption;
  screen_.FIO = taker_.FIO;
  screen_.OtherInfoCaption = taker_.OtherInfoCaption;
  screen_.OtherInfo = taker_.OtherInfo;
  screen_.MarkText = t::kMarkUndefined;
  ScreenChanged();
}

// The statistics item starts with zero time, zero mark, not interrupted and the local host name,
// and the log is emptied. ResumeAttempt may then put back the saved date and log.
void TSessionEngine::InitStatItem(std::int32_t bonus) {
  const LocalDateTime now = Now();
  statItem_ = TStatItem{};
  statItem_.FIO = taker_.FIO;
  statItem_.OtherInf = taker_.OtherInfo;
  statItem_.TestName = testTitle_;
  statItem_.DateOfTest = StatDateText(now);
  statItem_.TimeOfTest = "0";
  statItem_.BonusSys = std::to_string(bonus);
  statItem_.Mark = "0";
  statItem_.Interrupt = YesNoText(false);
  statItem_.HostName = t::kLocalHost;
  logText_.clear();
}

// The observer is told even when the value does not change.
void TSessionEngine::SetSkipEnabled(bool enabled) {
  screen_.SkipEnabled = enabled;
  ScreenChanged();
}

}  // namespace orv
