#pragma once
// Kestrel's main cycle over abstract dialogs: login -> test choice (or the
// command-line test) -> attempt -> ClearLogin -> record stored -> result ->
// again or end.

#include <functional>
#include <string>

#include "session/LoginModel.h"
#include "session/SessionEngine.h"
#include "session/SessionViews.h"
#include "statistics/StatItem.h"

namespace orv {

struct TKestrelCycle {
  TLoginDialog* Login = nullptr;
  // Null when Kestrel was started with an existing test file.
  TChooseTestDialog* Choice = nullptr;
  std::string CommandLineTest;
  // One local attempt on a test file for the logged-in taker: false when
  // there is no name or the test cannot be opened.
  std::function<bool(const std::string& fileName, const TTakerInfo& taker)> RunTest;
  // The statistics item of the attempt that just ran.
  std::function<TStatItem()> StatItem;
  // Appends a record to the statistics store (and tells the user when it
  // could not).
  std::function<void(const TStatItem&)> AddRecord;
  // Optional: true once the program is told to end (a signal). The cycle then
  // stores the attempt that was running and returns without the result window.
  std::function<bool()> Stopping;
  TResultView* Result = nullptr;
};

void RunKestrelSession(const TKestrelCycle& cycle);

}  // namespace orv
