/*
 * Carries out the first run of the suite. It makes the suite folder, then decides from the
 * keeper's password count and the caller's consent whether the keeper file stays. Next it writes
 * the administrator password into the options, then keeps or replaces the installation identifier,
 * and last runs the optional desktop step. Each failure before Ok returns at once with Error set.
 * A failure of the desktop step only fills DesktopError.
 */
#include "editing/FirstRun.h"

#include <filesystem>

#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "settings/SuiteFolder.h"

namespace orv {

namespace fs = std::filesystem;

int KeeperPasswordCount(const std::string& suiteFolder) {
  return CountKeeperPairs((fs::path(suiteFolder) / std::string(kKeeperFileName)).string());
}

TFirstRunResult FirstRun(const TFirstRunRequest& request) {
  TFirstRunResult result;
  std::error_code ec;
  const fs::path folder(request.SuiteFolder);
  fs::create_directories(folder, ec);
  // The error from create_directories is not looked at: whether a directory exists afterwards is
  // what decides.
  if (!fs::is_directory(folder, ec)) {
    result.Error = request.SuiteFolder + ": the suite folder cannot be made";
    return result;
  }
  const std::string options = (folder / std::string(kOptionsFileName)).string();
  const fs::path keeper = folder / std::string(kKeeperFileName);

  result.KeeperPasswords = CountKeeperPairs(keeper.string());
  const bool keepKeeper = result.KeeperPasswords > 0 && !request.ForgetPasswords;
  // A keeper holding no passwords is removed even without consent. symlink_status makes a dangling
  // link count as present, so it is removed too.
  if (!keepKeeper && fs::exists(fs::symlink_status(keeper, ec))) {
    if (!fs::remove(keeper, ec)) {
      result.Error = keeper.string() + ": cannot be removed: " + ec.message();
      return result;
    }
    result.KeeperRemoved = true;
  }

  TGlobalOptions values;
  LoadOptions(values, options);
  values.Unlock = request.AdminPassword;
  if (!SaveOptions(values, options)) {
    result.Error = options + ": the options cannot be written";
    return result;
  }
  if (keepKeeper) {
    result.ProgID = ReadProgID(options);
  } else {
    result.ProgID = NewProgID(options);
    result.NewProgID = true;
    // Reading the identifier back catches a new one that never reached the file.
    if (ReadProgID(options) != result.ProgID) {
      result.Error = options + ": the installation identifier cannot be written";
      return result;
    }
  }
  result.Ok = true;

  if (request.WriteDesktopEntries)
    result.DesktopWritten = request.WriteDesktopEntries(result.DesktopError);
  return result;
}

}  // namespace orv
