#pragma once
// The answers file of "orvnet take" (docs/take.md): the login fields and the
// test-taker's actions, read and checked key by key; and the clock of a
// scripted attempt. Shared by the take command and the self-running tester's
// scripted mode.

#include <ctime>
#include <string>
#include <vector>

#include "model/UtilsUnit.h"
#include "session/ScriptedTaker.h"
#include "session/SessionEngine.h"

namespace orv::cli {

// An answers file read.
struct TakeScript {
  std::string fio, otherInf;  // Windows-1251
  std::vector<TTakeAction> actions;
};

// Reads the answers file; throws CliError naming what is wrong.
TakeScript ParseTakeScript(const std::string& file);

// The attempt's own time: the moment it started plus the seconds the actions
// let pass, so that the log reads as if the taker had really waited.
class TakeScriptClock : public Clock {
 public:
  explicit TakeScriptClock(const TSessionEngine& engine)
      : start_(CurrentClock().Now()), engine_(engine) {}
  LocalDateTime Now() const override {
    std::tm tm{};
    tm.tm_year = start_.Year - 1900;
    tm.tm_mon = start_.Month - 1;
    tm.tm_mday = start_.Day;
    tm.tm_hour = start_.Hour;
    tm.tm_min = start_.Minute;
    tm.tm_sec = start_.Second + engine_.ElapsedSeconds();
    tm.tm_isdst = -1;
    std::mktime(&tm);  // carries the seconds into minutes, hours and days
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
  }

 private:
  LocalDateTime start_;
  const TSessionEngine& engine_;
};

}  // namespace orv::cli
