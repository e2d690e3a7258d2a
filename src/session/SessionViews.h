#pragma once
// What the session engine needs from the windows around it, named after the
// operations it calls. The engine never reaches a window any other way, so it
// runs and is tested with substitutes; the Qt windows implement these or show
// the models (AnswersModel.h, RightAnswerModel.h) behind them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"

namespace orv {

// An answer as the test-taker left it: what judging it again needs.
struct TGivenAnswer {
  // Choices and orders: the answer (its index in the question) at each place
  // of the list, top down, and the places selected (one choice, several).
  std::vector<std::int32_t> Order;
  std::vector<std::int32_t> Selected;
  std::string Typed;  // typed answers, as in the field (Windows-1251)

  friend bool operator==(const TGivenAnswer&, const TGivenAnswer&) = default;
};

// The answers window as the engine sees it. TAnswersModel implements it.
class TAnswersView {
 public:
  virtual ~TAnswersView() = default;
  // Builds the content for one question.
  virtual void SetAnswers(const std::vector<TTestAnswer>& answers, bool shuffle,
                          std::uint8_t questType) = 0;
  // The score of the answer as it stands now, 0..1.
  virtual long double Score() const = 0;
  // The answer as text for the attempt log.
  virtual std::string AnswerText() const = 0;
  // The answer as it stands now.
  virtual TGivenAnswer Given() const = 0;
};

// The right-answer window: fills itself (BuildRightAnswer of
// RightAnswerModel.h gives what to show) and stays until closed, modal.
class TRightAnswerView {
 public:
  virtual ~TRightAnswerView() = default;
  virtual void ShowRightAnswer(const std::vector<TTestAnswer>& answers,
                               std::int32_t autoCloseSeconds, std::uint8_t questType,
                               long double score) = 0;
};

// The result window. Texts are Windows-1251.
class TResultView {
 public:
  virtual ~TResultView() = default;
  virtual void SetTestName(const std::string& name) = 0;
  virtual void SetFIO(const std::string& fio) = 0;
  virtual void SetOtherInfo(const std::string& otherInfo) = 0;
  virtual void SetOtherInfoCaption(const std::string& caption) = 0;
  // Shows DurationText(seconds) of ResultModel.h.
  virtual void SetDuration(std::int64_t seconds) = 0;
  // Shows MarkWithUnit(mark) of ResultModel.h.
  virtual void SetMark(std::int32_t mark) = 0;
  virtual void SetInterrupted(bool interrupted) = 0;
  // The attempt log that the "Журнал теста" link shows.
  virtual void SetLog(const std::string& log) = 0;
  // Modal; true when the test-taker chose "Тестировать снова" (Enter), false
  // for "Выйти из программы" (Esc, closing).
  virtual bool AskAgain() = 0;
};

// Showing a question: its attachment, the slides of the panels, the media
// player. Until slides exist these may show and hide at once.
class TPresentation {
 public:
  virtual ~TPresentation() = default;
  virtual void ShowQuestAttach(TAttachType type, const std::string& file,
                               const TAttachParams& params) = 0;
  virtual void ShowInfoPanel() = 0;
  virtual void HideInfoPanel() = 0;
  virtual void ShowQuestionAndAnswers() = 0;
  virtual void HideQuestionAndAnswers() = 0;
  // Stops whatever the media player plays.
  virtual void StopMedia() = 0;
  // Closes the media player after an unhandled failure; must not throw.
  virtual void CloseMedia() = 0;
  // Stops (true) or starts afresh (false) the two one-second timers, so that
  // a started timer's first tick is a whole second away.
  virtual void PauseTimers(bool paused) = 0;
};

enum class TMsgIcon : std::uint8_t { Error, Warning, Question, Information };
enum class TMsgButtons : std::uint8_t { Ok, OkCancel };

// Modal message boxes. Texts are Windows-1251.
class TMessageBox {
 public:
  virtual ~TMessageBox() = default;
  // True when closed with OK.
  virtual bool Show(const std::string& text, const std::string& caption, TMsgIcon icon,
                    TMsgButtons buttons) = 0;
};

// What the testing window shows besides the question and the answers; the
// engine keeps it and tells its observer after each change. Texts Windows-1251.
struct TTestingScreen {
  std::string QuestionText;            // lbQuestion, line breaks decoded
  std::string QuestionsCount;          // lbQuestionsCount, "Вопрос %d из %d"
  std::string MarkText;                // lbMark
  bool MarkVisible = false;            // lbMark shown (option ShowPreMark)
  std::int32_t TimeLimitMax = 0;       // prbTimeLimit.Max
  std::int32_t TimeLimitPosition = 0;  // prbTimeLimit.Position
  bool TimeLimitEnabled = false;       // lbTimeLimit enabled
  bool SkipEnabled = false;            // btnSkip enabled
  bool WaitShown = false;              // lbWaitPlease visible
  std::string Notice;                  // lbNotice: the attempt goes on after a break
  // The login fields: captions and the values as typed.
  std::string FIOCaption, FIO, OtherInfoCaption, OtherInfo;

  friend bool operator==(const TTestingScreen&, const TTestingScreen&) = default;
};

}  // namespace orv
