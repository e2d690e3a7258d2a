#include "session/KestrelCycle.h"

namespace orv {

void RunKestrelSession(const TKestrelCycle& cycle) {
  for (;;) {
    if (!cycle.Login->ExecuteLogin()) return;
    if (cycle.Choice != nullptr && !cycle.Choice->ExecuteChoice()) continue;
    const TTakerInfo taker{cycle.Login->FIOCaption(), cycle.Login->GetFIO(),
                           cycle.Login->OtherInfoCaption(), cycle.Login->GetOtherInfo()};
    bool ran = cycle.RunTest(cycle.CommandLineTest, taker);
    if (!ran && cycle.Choice != nullptr) ran = cycle.RunTest(cycle.Choice->SelectedTest(), taker);
    if (!ran) continue;
    cycle.Login->ClearLogin();
    cycle.AddRecord(cycle.StatItem());
    if (!cycle.Result->AskAgain()) return;
  }
}

}  // namespace orv
