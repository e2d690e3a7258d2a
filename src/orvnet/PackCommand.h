#pragma once
// "orvnet test pack" and "orvnet test unpack": dispatched by the "test"
// command group (cmd_test.cpp), implemented in cmd_pack.cpp.

#include "orvnet/Command.h"

namespace orv::cli {

// The arguments after "test pack" / "test unpack".
int PackTestCommand(Args& args, Context& ctx);
int UnpackTestCommand(Args& args, Context& ctx);
inline constexpr const char* kPackUsage =
    "  test pack TEST OUT [--password P | --password-stdin] [--home DIR]   (a self-running "
    "package: the tester with the test and the options appended)\n"
    "  test unpack PACKAGE [--json] [OUT.ts2]   (the package's fields, the password masked; "
    "OUT.ts2 receives the embedded test)";

}  // namespace orv::cli
