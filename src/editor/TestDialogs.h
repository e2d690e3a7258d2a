#pragma once
// The Editor's dialogs over one test as the main window calls them: the test's
// properties (file name, title, comment, password, own settings) and the
// first-run window. Every text crossing this interface is Windows-1251.

#include <functional>
#include <string>

class QWidget;

namespace orv {

class TPassesKeeper;
class TZipTest;

// What the properties dialog did.
struct TPropertiesResult {
  bool Applied = false;  // some change was applied
  std::string FileName;  // the test's full file name afterwards (renamed or not)
  std::string Title;     // its title afterwards
};

// Runs the properties dialog of `testFile` modally. `test` is the main
// window's shared test object (opened on the file by the dialog), `keeper`
// the Editor's password keeper; `showSettings` shows the page of the test's
// own settings (the options' UseGlobalSettings is false). When changes were
// applied the keeper is saved here (a failed save sounds the beep).
TPropertiesResult RunProperties(QWidget* parent, const std::string& testFile, TZipTest& test,
                                TPassesKeeper& keeper, bool showSettings);

// Makes the suite's programs known to the desktop; false with a text on
// failure. The desktop entries' writer is connected here by the caller.
using TDesktopEntriesWriter = std::function<bool(std::string& error)>;

// The whole first run of the suite with its window: the administrator
// password taken (may be empty), the installation identifier made, the options
// written with that password into `optionsFile`, a keeper that holds
// passwords deleted only when the user agrees (kept, it keeps the
// installation identifier too), the programs made known to the desktop by
// `writeDesktopEntries` when given. False when it could not be completed (the
// user was told why).
bool RunFirstRun(QWidget* parent, const std::string& optionsFile,
                 const TDesktopEntriesWriter& writeDesktopEntries = {});

}  // namespace orv
