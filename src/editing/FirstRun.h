#pragma once
// The first run of the suite: the suite folder made, the administrator
// password stored in the options, a new installation identifier, and the
// programs made known to the desktop. The Editor's first-run window and
// "orvnet init" both do it through FirstRun.
//
// The remembered test passwords are never lost without consent: a keeper
// file that holds passwords is removed only when the caller says so. A kept
// keeper also keeps the installation identifier, because the keeper files
// its passwords under it: a new identifier would make them unreadable.

#include <functional>
#include <string>

namespace orv {

struct TFirstRunRequest {
  std::string SuiteFolder;    // made when missing
  std::string AdminPassword;  // Windows-1251; may be empty
  // Consent to remove a keeper file that holds passwords.
  bool ForgetPasswords = false;
  // Makes the programs known to the desktop; false with a text on failure.
  // Not set: nothing is done for the desktop.
  std::function<bool(std::string& error)> WriteDesktopEntries;
};

struct TFirstRunResult {
  bool Ok = false;
  std::string Error;           // what failed (English, for the tool and the log)
  int KeeperPasswords = 0;     // the passwords the keeper file held
  bool KeeperRemoved = false;  // ... and it was removed
  bool NewProgID = false;      // a new installation identifier was made
  std::string ProgID;          // the identifier afterwards
  bool DesktopWritten = false;
  std::string DesktopError;  // the desktop step's failure (the rest was done)
};

// The number of passwords the keeper of the suite folder holds (the caller
// asks before removing them).
int KeeperPasswordCount(const std::string& suiteFolder);

TFirstRunResult FirstRun(const TFirstRunRequest& request);

}  // namespace orv
