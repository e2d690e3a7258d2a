#pragma once
// How a page of test settings shows a TTestSettings: three choices of time
// limit with minutes and seconds, the count and the two order boxes, the
// right answer and the skipping choices. The Editor's properties dialog and
// the options dialog of Facets show the same controls and map them with
// these functions, so both store a setting the same way.

#include <cstdint>

#include "model/TestTypes.h"

namespace orv {

struct TSettingsControls {
  enum TimeLimit : std::uint8_t { NoLimit, QuestionLimits, GlobalLimit };
  TimeLimit Time = QuestionLimits;
  int Minutes = 0;
  int Seconds = 0;
  bool WholeTest = false;  // "на весь тест"; false: "на каждый вопрос"
  bool NoLimitForInput = false;

  int QuestsCount = 10;
  bool RandomOrder = true;     // the opposite of QuestsByOrder
  bool ShuffleAnswers = true;  // the opposite of AnswersByOrder

  bool ShowAnswer = true;  // "Показывать ответ"; false: "Не показывать ответ"
  bool HideAfter = false;  // "Скрывать окно через"
  int HideSeconds = 2;

  bool AllowSkip = false;  // "Разрешить пропускать вопросы"; false: "Запретить"
  bool LimitSkip = false;  // "Ограничить пропуск"
  int SkipCount = 1;

  friend bool operator==(const TSettingsControls&, const TSettingsControls&) = default;
};

// The smallest values of the seconds of the right-answer window and of the
// skipped-question count: what their fields show while the value is unused.
inline constexpr int kMinHideSeconds = 2;
inline constexpr int kMinSkipCount = 1;

TSettingsControls ControlsFromSettings(const TTestSettings& s);

// What the flags of the time limit become when no global limit is chosen.
enum class UnusedTimeFlags : std::uint8_t {
  AsChosen,  // stored as the controls show them (the options dialog)
  Cleared,   // stored false (a test's own settings)
};

// A global limit of 0 minutes 0 seconds is stored as 1 second: 0 would mean
// "no limits".
TTestSettings SettingsFromControls(const TSettingsControls& c,
                                   UnusedTimeFlags unused = UnusedTimeFlags::AsChosen);

// Which of the dependent controls are enabled.
struct TSettingsEnabling {
  bool LimitFields = false;      // minutes, seconds, whole test / each question
  bool NoLimitForInput = false;  // only with a global limit for each question
  bool HideAfter = false;        // only with "Показывать ответ"
  bool HideSeconds = false;      // ... and "Скрывать окно через" ticked
  bool LimitSkip = false;  // only with "Разрешить пропускать вопросы"
  bool SkipCount = false;  // ... and "Ограничить пропуск" ticked
};
TSettingsEnabling SettingsEnabling(const TSettingsControls& c);

}  // namespace orv
