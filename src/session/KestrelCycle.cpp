/*
 * Repeats Kestrel's session of login, test choice, attempt, record and result. A refused login, a
 * stop or a declined repeat returns; a cancelled choice or a test that does not run goes back to
 * login.
 */
#include "session/KestrelCycle.h"

namespace orv {

void RunKestrelSession(const TKestrelCycle& cycle) {
  auto stopping = [&] { return cycle.Stopping && cycle.Stopping(); };
  for (;;) {
    if (stopping() || !cycle.Login->ExecuteLogin()) return;
    if (stopping()) return;
    if (cycle.Choice != nullptr && !cycle.Choice->ExecuteChoice()) continue;
    if (stopping()) return;
    const TTakerInfo taker{cycle.Login->FIOCaption(), cycle.Login->GetFIO(),
                           cycle.Login->OtherInfoCaption(), cycle.Login->GetOtherInfo()};
    // An empty command-line name fails at once, so the chosen test runs instead.
    bool ran = cycle.RunTest(cycle.CommandLineTest, taker);
    if (!ran && cycle.Choice != nullptr) ran = cycle.RunTest(cycle.Choice->SelectedTest(), taker);
    if (!ran) continue;
    cycle.Login->ClearLogin();
    cycle.AddRecord(cycle.StatItem());
    if (stopping() || !cycle.Result->AskAgain()) return;
  }
}

}  // namespace orv
