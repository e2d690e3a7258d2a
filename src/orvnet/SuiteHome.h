#pragma once
// The --home DIR option every command that touches the suite folder takes.

#include "orvnet/Command.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {

// Takes --home DIR from the arguments and makes it the suite folder.
inline void TakeHome(Args& args) {
  if (auto home = args.TakeOption("home")) {
    if (home->empty()) throw CliError("--home needs a folder");
    SetSuiteFolderOverride(*home);
  }
}

}  // namespace orv::cli
