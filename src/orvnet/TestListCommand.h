#pragma once
// "orvnet test list": dispatched by the "test" command group (cmd_test.cpp),
// implemented in cmd_testlist.cpp.

#include "orvnet/Command.h"

namespace orv::cli {

// The arguments after "test list".
int TestListCommand(Args& args, Context& ctx);
inline constexpr const char* kTestListUsage =
    "  test list [--json] [--home DIR]   (the Editor's list: the test folder's tests, "
    "icon 0 open, 1 locked, 2 password known)";

}  // namespace orv::cli
