#pragma once
// A test-taker without a window: plays a list of actions into a running
// attempt (choose variants, put them in order, type, skip, interrupt, let
// seconds pass). It is the attempt's event loop and message box, so the
// engine runs unchanged. Used by "orvnet take" to dry-run a test.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/AnswersModel.h"
#include "session/EventLoop.h"
#include "session/SessionEngine.h"
#include "session/SessionViews.h"

namespace orv {

struct TTakeAction {
  enum Kind : std::uint8_t { None, Choose, Order, Type, Skip, Interrupt };
  Kind Action = None;
  // Seconds that pass (with the question on the screen) before the action.
  // When the question ends meanwhile (its time ran out), the rest of the
  // action is dropped.
  std::int32_t Wait = 0;
  // Choose: the answers to click; Order: all answers top to bottom. Numbers
  // of the answers in the question, from 1, whatever order they are shown in.
  std::vector<std::int32_t> Answers;
  std::string Text;  // Type: Windows-1251
  bool Ok = true;    // Choose, Order, Type: then press "ОК"
};

// A script that does not fit the attempt: which action (from 1), at which
// question, and why (UTF-8, for the terminal).
struct TTakeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TScriptedTaker : public TEventLoop, public TMessageBox {
 public:
  TScriptedTaker(std::vector<TTakeAction> actions, TAnswersModel& answers)
      : actions_(std::move(actions)), answers_(answers) {}
  void SetEngine(TSessionEngine* engine) { engine_ = engine; }

  void RunUntil(const std::function<bool()>& done) override;
  void ProcessPending() override {}
  // Confirms an interruption only while an Interrupt action runs; keeps
  // every other message for the caller.
  bool Show(const std::string& text, const std::string& caption, TMsgIcon icon,
            TMsgButtons buttons) override;

  const std::vector<std::string>& Messages() const { return messages_; }
  std::size_t ActionsLeft() const { return actions_.size() - next_; }
  std::int32_t QuestionsSeen() const { return questions_; }

 private:
  void Perform(const TTakeAction& action);
  [[noreturn]] void Fail(const std::string& why) const;

  std::vector<TTakeAction> actions_;
  std::size_t next_ = 0;
  TAnswersModel& answers_;
  TSessionEngine* engine_ = nullptr;
  std::vector<std::string> messages_;
  bool confirming_ = false;
  std::int32_t questions_ = 0;
};

// Windows that show nothing: for runs without a screen.
class THeadlessPresentation : public TPresentation {
 public:
  void ShowQuestAttach(TAttachType, const std::string&, const TAttachParams&) override {}
  void ShowInfoPanel() override {}
  void HideInfoPanel() override {}
  void ShowQuestionAndAnswers() override {}
  void HideQuestionAndAnswers() override {}
  void StopMedia() override {}
  void CloseMedia() override {}
  void PauseTimers(bool) override {}
};

class THeadlessRightAnswer : public TRightAnswerView {
 public:
  void ShowRightAnswer(const std::vector<TTestAnswer>&, std::int32_t, std::uint8_t,
                       long double) override {
    ++shown;
    if (onShown) onShown();
  }
  int shown = 0;
  std::function<void()> onShown;  // told each time
};

class THeadlessResult : public TResultView {
 public:
  void SetTestName(const std::string&) override {}
  void SetFIO(const std::string&) override {}
  void SetOtherInfo(const std::string&) override {}
  void SetOtherInfoCaption(const std::string&) override {}
  void SetDuration(std::int64_t seconds) override { duration = seconds; }
  void SetMark(std::int32_t m) override { mark = m; }
  void SetInterrupted(bool i) override { interrupted = i; }
  void SetLog(const std::string&) override {}
  bool AskAgain() override { return false; }
  std::int64_t duration = 0;
  std::int32_t mark = 0;
  bool interrupted = false;
};

// One attempt without a screen: the answers model, the scripted taker, views
// that show nothing and the engine, wired together (OK reaches the engine).
struct TScriptedAttempt {
  explicit TScriptedAttempt(std::vector<TTakeAction> actions);
  TScriptedAttempt(const TScriptedAttempt&) = delete;
  TScriptedAttempt& operator=(const TScriptedAttempt&) = delete;

  TAnswersModel Answers;
  TScriptedTaker Taker;
  THeadlessRightAnswer RightAnswer;
  THeadlessResult Result;
  THeadlessPresentation Presentation;
  TSessionEngine Engine;
};

}  // namespace orv
