/*
 * Lets the session engine run whole attempts against in-memory parts whose calls tests read back
 * afterwards. EngineRig owns a ScriptLoop, a real TAnswersModel and one fake per window or
 * service, and hands their addresses to the engine through TSessionHost. Its action helpers do not
 * act at once: each queues one lambda on the loop. The queued lambdas run only when the engine
 * calls RunUntil, one per check of the engine's condition. Every fake records its calls in public
 * members, and replies it must give (message answers, the "again" choice, archive codes) come from
 * queues or fields a test fills before the attempt starts.
 */
#pragma once
// Substitutes for the windows, the event loop and the test archive, so that
// the session engine runs attempts in tests. The loop is a script: each step
// is one delivered event (a click, a key, a timer second); a wait that runs out
// of steps fails the test instead of hanging.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/UtilsUnit.h"
#include "session/AnswersModel.h"
#include "session/EventLoop.h"
#include "session/SessionEngine.h"
#include "session/SessionViews.h"
#include "session/TestArchive.h"
#include "support/FixedClock.h"

namespace orv::test {

// Thrown from RunUntil; GoogleTest reports an exception escaping a test body as a failure of that
// test, so the test fails rather than hanging.
struct ScriptOutOfSteps : std::runtime_error {
  ScriptOutOfSteps() : std::runtime_error("the script has no step left while the engine waits") {}
};

class ScriptLoop : public TEventLoop {
 public:
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // The condition is checked before every step, so an already-true condition uses up no step;
  // steps run in the order Add queued them, and steps left over after the condition holds stay
  // queued, which Empty() lets a test check.
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) {
      if (steps_.empty()) throw ScriptOutOfSteps();
      // The step is moved out and popped before it runs, so a step that queues more steps or
      // re-enters RunUntil never sees itself still at the front.
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
    }
  }
  // Does no event work; it only counts how many times the engine asked for pending events to be
  // processed.
  void ProcessPending() override { ++pendingCalls; }
  bool Empty() const { return steps_.empty(); }
  int pendingCalls = 0;

 private:
  std::deque<std::function<void()>> steps_;
};

// One record per ShowRightAnswer call, holding copies of all four arguments.
struct RightAnswerCall {
  std::vector<TTestAnswer> answers;
  std::int32_t autoClose;
  std::uint8_t questType;
  long double score;
};

class FakeRightAnswer : public TRightAnswerView {
 public:
  void ShowRightAnswer(const std::vector<TTestAnswer>& answers, std::int32_t autoClose,
                       std::uint8_t questType, long double score) override {
    calls.push_back({answers, autoClose, questType, score});
  }
  std::vector<RightAnswerCall> calls;
};

class FakeResult : public TResultView {
 public:
  void SetTestName(const std::string& v) override { testName = v; }
  void SetFIO(const std::string& v) override { fio = v; }
  void SetOtherInfo(const std::string& v) override { otherInfo = v; }
  void SetOtherInfoCaption(const std::string& v) override { otherCaption = v; }
  void SetDuration(std::int64_t s) override { duration = s; }
  void SetMark(std::int32_t m) override { mark = m; }
  void SetInterrupted(bool i) override { interrupted = i; }
  void SetLog(const std::string& l) override { log = l; }
  // Consumes againAnswers front to back and counts every call in asked; with {true, false} queued,
  // calls return true, false, then false for every later call, and once the queue is empty the
  // member again keeps its last value.
  bool AskAgain() override {
    ++asked;
    return againAnswers.empty()
               ? false
               : (again = againAnswers.front(), againAnswers.erase(againAnswers.begin()), again);
  }
  std::string testName, fio, otherInfo, otherCaption, log;
  // Both default to -1, so a test can tell a value the engine never set from a real 0.
  std::int64_t duration = -1;
  std::int32_t mark = -1;
  bool interrupted = false, again = false;
  std::vector<bool> againAnswers;
  int asked = 0;
};

class FakePresentation : public TPresentation {
 public:
  // With failAttach set the throw happens before anything is recorded, so a failed attachment
  // leaves no "attach" entry in events; a successful one is logged as the type's number and the
  // file name.
  void ShowQuestAttach(TAttachType type, const std::string& file, const TAttachParams&) override {
    if (failAttach) throw std::runtime_error("cannot load " + file);
    events.push_back("attach " + std::to_string(type) + " " + file);
  }
  void ShowInfoPanel() override { events.push_back("info in"); }
  void HideInfoPanel() override { events.push_back("info out"); }
  void ShowQuestionAndAnswers() override { events.push_back("question in"); }
  void HideQuestionAndAnswers() override { events.push_back("question out"); }
  void StopMedia() override { ++stops; }
  void CloseMedia() override { ++closes; }
  void PauseTimers(bool paused) override { timersPaused.push_back(paused); }
  std::vector<std::string> events;
  std::vector<bool> timersPaused;  // each call, in order
  int stops = 0, closes = 0;
  bool failAttach = false;
};

struct MessageCall {
  std::string text, caption;
  TMsgIcon icon;
  TMsgButtons buttons;
};

class FakeMessages : public TMessageBox {
 public:
  // Every call is recorded first, then the next queued answer is returned; an empty queue answers
  // true.
  bool Show(const std::string& text, const std::string& caption, TMsgIcon icon,
            TMsgButtons buttons) override {
    calls.push_back({text, caption, icon, buttons});
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<MessageCall> calls;
  std::deque<bool> answers;  // OK (true) unless told otherwise
};

// A test held in memory.
class MemoryArchive : public TTestArchive {
 public:
  // Always records the name and password asked for. A name listed in files opens with code 0 only
  // if the password matches exactly, otherwise 3; any other name returns openCode. Example: with
  // files {"a.ts2": "x"}, Open("a.ts2", "y") gives 3 and Open("b.ts2", "") gives openCode, 0 by
  // default.
  std::uint8_t Open(const std::string& fileName, const std::string& password) override {
    opened = fileName;
    usedPassword = password;
    if (auto it = files.find(fileName); it != files.end()) {
      if (it->second != password) return 3;
      return 0;
    }
    return openCode;
  }
  std::string GetCaption() override { return title; }
  std::string GetTestInfo() override { return info; }
  TTestSettings ReadSettings() override { return settings; }
  std::int32_t QuestCount() override { return static_cast<std::int32_t>(questions.size()); }
  // The index is recorded before any check, so failed reads show in reads too. Code 2 comes back
  // until SetExtractAttaches(true), code 3 for indices in unreadable, and q is written only on
  // success; an index past the list throws std::out_of_range from at().
  std::uint8_t ReadQuestion(std::int32_t i, TTestQuestion& q) override {
    reads.push_back(i);
    if (!extracting) return 2;  // attachments must be extracted during an attempt
    if (unreadable.count(i)) return 3;
    q = questions.at(static_cast<std::size_t>(i));
    return 0;
  }
  void SetExtractAttaches(bool e) override { extracting = e; }

  std::string title = "Demo test";
  std::string info;
  TTestSettings settings;
  std::vector<TTestQuestion> questions;
  std::set<std::int32_t> unreadable;
  std::map<std::string, std::string> files;  // name -> password; others give openCode
  std::uint8_t openCode = 0;
  std::string opened, usedPassword;
  std::vector<std::int32_t> reads;
  bool extracting = false;
};

class MapPasswords : public TPasswordLookup {
 public:
  // The lookup key is ExtractFileName of the given path, not the path itself; a name with no entry
  // yields an empty string.
  std::string PasswordFor(const std::string& fileName) override {
    auto it = passwords.find(ExtractFileName(fileName));
    return it == passwords.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> passwords;
};

// An engine with all its substitutes and a real answers model.
struct EngineRig {
  // Routes the answers model's OK to engine.AnswerGiven, so Ok, Choose and Type steps move the
  // attempt on; engine is declared last, so it is built after every object whose address it
  // receives.
  EngineRig() {
    answers.SetOnOk([this] { engine.AnswerGiven(); });
  }

  // One second passes with the engine's timers.
  void Second() {
    // Calls both timer handlers directly, global time first and then the limit, within one step.
    engine.tmrGlobalTimeTimer();
    engine.tmrLimitTimer();
  }
  void Seconds(int n) {
    // Queues n separate steps, so the engine's wait can end between two seconds and leave the rest
    // queued.
    for (int i = 0; i < n; ++i) loop.Add([this] { Second(); });
  }
  // Only presses the panel at that position; OK is not pressed.
  void Click(std::int32_t position) {
    loop.Add([this, position] { answers.List().MouseDown(position); });
  }
  void Ok() {
    loop.Add([this] { answers.PressOk(); });
  }
  // Chooses the panel showing the answer with this text, then OK.
  void Choose(std::vector<std::string> texts) {
    // Panels are looked up when the step runs, not when it is queued. Texts are pressed in the
    // given order, every panel whose text matches is pressed, a text with no panel is skipped
    // silently, and OK is pressed even if nothing matched.
    loop.Add([this, texts] {
      for (const std::string& t : texts)
        for (const TAnswerPanel& p : answers.List().Panels())
          if (p.Text == t) answers.List().MouseDown(p.Position);
      answers.PressOk();
    });
  }
  // Sets the typed text and presses OK within the same step.
  void Type(const std::string& text) {
    loop.Add([this, text] {
      answers.SetInputText(text);
      answers.PressOk();
    });
  }
  void Skip() {
    loop.Add([this] { engine.btnSkipClick(); });
  }
  // The confirmation is queued for FakeMessages before Escape is delivered, so a message box shown
  // in response takes it; if no box appears, the answer stays queued for the next Show.
  void Interrupt(bool confirm) {
    loop.Add([this, confirm] {
      messages.answers.push_back(confirm);
      engine.KeyEscape();
    });
  }

  FixedClock clock;
  ScriptLoop loop;
  TAnswersModel answers;
  FakeRightAnswer right;
  FakeResult result;
  FakePresentation presentation;
  FakeMessages messages;
  // The same answers model is passed as both Answers and AnswersModel.
  TSessionEngine engine{TSessionHost{.Loop = &loop,
                                     .Answers = &answers,
                                     .RightAnswer = &right,
                                     .Result = &result,
                                     .Presentation = &presentation,
                                     .Messages = &messages,
                                     .AnswersModel = &answers}};
};

// Prior is narrowed to std::int8_t, so values must lie in -128..127 to arrive unchanged.
inline TTestAnswer Answer(std::string text, int prior) {
  TTestAnswer a;
  a.Text = std::move(text);
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

// Priority is narrowed to std::uint8_t and timeLimit to std::uint16_t; the defaults give priority
// 1 and time limit 0.
inline TTestQuestion Question(std::string text, TQuestType type, std::vector<TTestAnswer> answers,
                              int priority = 1, int timeLimit = 0) {
  TTestQuestion q;
  q.Text = std::move(text);
  q.QuestType = type;
  q.Answers = std::move(answers);
  q.Priority = static_cast<std::uint8_t>(priority);
  q.TimeLimit = static_cast<std::uint16_t>(timeLimit);
  return q;
}

}  // namespace orv::test
