/*
 * Maps TTestSettings' packed fields to the settings page's controls and back, and works out which
 * controls are enabled. GlobalTimeLimit is -1 for per-question limits, 0 for none, else seconds;
 * ShowRightAnswer and MissedCount are 0 for off, -1 for on without a limit, else the limit.
 */
#include "editing/SettingsControls.h"

#include <algorithm>

namespace orv {

TSettingsControls ControlsFromSettings(const TTestSettings& s) {
  TSettingsControls c;
  if (s.GlobalTimeLimit == -1)
    c.Time = TSettingsControls::QuestionLimits;
  else if (s.GlobalTimeLimit == 0)
    c.Time = TSettingsControls::NoLimit;
  else
    c.Time = TSettingsControls::GlobalLimit;
  // Negative choices show as zero time: 125 gives 2 minutes 5 seconds, -1 gives 0 and 0.
  const std::int32_t limit = std::max<std::int32_t>(s.GlobalTimeLimit, 0);
  c.Minutes = limit / 60;
  c.Seconds = limit % 60;
  c.WholeTest = s.TimeLimitForAlTest;
  c.NoLimitForInput = s.NoLimitForInput;

  c.QuestsCount = s.QuestsCount;
  c.RandomOrder = !s.QuestsByOrder;
  c.ShuffleAnswers = !s.AnswersByOrder;

  c.ShowAnswer = s.ShowRightAnswer != 0;
  c.HideAfter = s.ShowRightAnswer > 0;
  // An unused value shows the smallest allowed one, so switching it on starts from a valid number.
  c.HideSeconds = s.ShowRightAnswer > 0 ? s.ShowRightAnswer : kMinHideSeconds;

  c.AllowSkip = s.MissedCount != 0;
  c.LimitSkip = s.MissedCount > 0;
  c.SkipCount = s.MissedCount > 0 ? s.MissedCount : kMinSkipCount;
  return c;
}

TTestSettings SettingsFromControls(const TSettingsControls& c, UnusedTimeFlags unused) {
  TTestSettings s;
  switch (c.Time) {
    case TSettingsControls::NoLimit: s.GlobalTimeLimit = 0; break;
    case TSettingsControls::QuestionLimits: s.GlobalTimeLimit = -1; break;
    case TSettingsControls::GlobalLimit:
      // 0 minutes 0 seconds is stored as 1, and a 1:30 limit as 90.
      s.GlobalTimeLimit = std::max(c.Minutes * 60 + c.Seconds, 1);
      break;
  }
  // The two time flags survive only with a global limit, unless the caller asks for them as shown.
  const bool keepFlags =
      c.Time == TSettingsControls::GlobalLimit || unused == UnusedTimeFlags::AsChosen;
  s.TimeLimitForAlTest = keepFlags && c.WholeTest;
  s.NoLimitForInput = keepFlags && c.NoLimitForInput;

  s.QuestsCount = c.QuestsCount;
  s.QuestsByOrder = !c.RandomOrder;
  s.AnswersByOrder = !c.ShuffleAnswers;

  if (!c.ShowAnswer)
    s.ShowRightAnswer = 0;
  else
    s.ShowRightAnswer = c.HideAfter ? c.HideSeconds : -1;
  if (!c.AllowSkip)
    s.MissedCount = 0;
  else
    s.MissedCount = c.LimitSkip ? c.SkipCount : -1;
  return s;
}

TSettingsEnabling SettingsEnabling(const TSettingsControls& c) {
  TSettingsEnabling e;
  e.LimitFields = c.Time == TSettingsControls::GlobalLimit;
  // The typed-answer exemption applies only to a global limit counted per question, not for the
  // whole test.
  e.NoLimitForInput = e.LimitFields && !c.WholeTest;
  e.HideAfter = c.ShowAnswer;
  e.HideSeconds = e.HideAfter && c.HideAfter;
  e.LimitSkip = c.AllowSkip;
  e.SkipCount = e.LimitSkip && c.LimitSkip;
  return e;
}

}  // namespace orv
