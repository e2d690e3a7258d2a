#pragma once
// The --home DIR option every command that touches the suite folder takes.

#include <filesystem>
#include <system_error>

#include "orvnet/Command.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {

// Takes --home DIR from the arguments and makes it the suite folder. The
// folder (from --home or the environment) is made when missing; one that is
// a file, or cannot be made, is an error here rather than empty output later.
inline void TakeHome(Args& args) {
  const auto home = args.TakeOption("home");
  if (home) {
    if (home->empty()) throw CliError("--home needs a folder");
    SetSuiteFolderOverride(*home);
  }
  std::string folder = SuiteFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  const std::string source = home ? "--home" : "the suite folder";
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec)))
    throw CliError(source + " " + folder + " is a file, not a folder");
  throw CliError(source + " " + folder + " cannot be made");
}

}  // namespace orv::cli
