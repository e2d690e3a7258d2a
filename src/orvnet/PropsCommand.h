#pragma once
// "orvnet test props": dispatched by the "test" command group (cmd_test.cpp),
// implemented in cmd_props.cpp.

#include "orvnet/Command.h"

namespace orv::cli {

// The arguments after "test props".
int TestPropsCommand(Args& args, Context& ctx);
inline constexpr const char* kPropsUsage =
    "  test props FILE [--title T] [--comment C] [--rename NAME] [--password-stdin] "
    "[--keep-password] [--settings KEY=VALUE ...] [--json] [--home DIR]\n"
    "      (the Editor's properties: with no change shows them; --password-stdin reads a new "
    "password, an empty line removes it; the current one comes from the keeper)";

}  // namespace orv::cli
