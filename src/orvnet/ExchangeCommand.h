#pragma once
// "orvnet test export" and "orvnet test import": dispatched by the "test"
// command group (cmd_test.cpp), implemented in cmd_exchange.cpp.

#include "orvnet/Command.h"

namespace orv::cli {

// The arguments after "test export" / "test import".
int ExportTestCommand(Args& args, Context& ctx);
int ImportTestCommand(Args& args, Context& ctx);
inline constexpr const char* kExchangeUsage =
    "  test export TEST OUT.txt|OUT.xlsx|OUT.gift [PASSWORD] [--home DIR]   (attachments go "
    "into OUT.files)\n"
    "  test import SOURCE TEST.ts2 [--title T] [--password P] [--report] [--allow-outside] "
    "[--force] [--home DIR]\n"
    "      (SOURCE: the text form, .xlsx, .xls, GIFT or Aiken, told by its content)";

}  // namespace orv::cli
