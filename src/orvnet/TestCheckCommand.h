#pragma once
// "orvnet test check": dispatched by the "test" command group (cmd_test.cpp),
// implemented in cmd_check.cpp.

#include "orvnet/Command.h"

namespace orv::cli {

// The arguments after "test check".
int CheckTestCommand(Args& args, Context& ctx);
inline constexpr const char* kCheckTestUsage =
    "  test check FILE [PASSWORD] [--json] [--home DIR]   (can every question score 1?)";

}  // namespace orv::cli
