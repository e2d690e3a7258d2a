#pragma once
// Commands built into another program of the suite beside orvnet: the
// process becomes that program with the same command line (and so keeps its
// standard streams, its exit code and its signals).

#include <string_view>

#include "orvnet/Command.h"

namespace orv::cli {

// Never returns: throws CliError when the program cannot be started.
[[noreturn]] void HandOverTo(std::string_view program, Context& ctx);

}  // namespace orv::cli
