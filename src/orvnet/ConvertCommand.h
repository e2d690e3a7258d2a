#pragma once
// "orvnet test convert": dispatched by the "test" command group
// (cmd_test.cpp), implemented in cmd_convert.cpp.

#include "orvnet/Command.h"

namespace orv::cli {

// The arguments after "test convert".
int ConvertTestCommand(Args& args, Context& ctx);
inline constexpr const char* kConvertUsage =
    "  test convert OLD.tst NEW.ts2 [--force]   (a test of the older kind into a new test; "
    "--force replaces an existing NEW.ts2)";

}  // namespace orv::cli
