#pragma once
// The Editor's dialogs over one test as the main window calls them: the test's
// properties (file name, title, comment, password, own settings) and the
// first-run window. Every text crossing this interface is Windows-1251.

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
// own settings (the options' UseGlobalSettings is false).
TPropertiesResult RunProperties(QWidget* parent, const std::string& testFile, TZipTest& test,
                                TPassesKeeper& keeper, bool showSettings);

// The whole first run of the suite with its window: the administrator
// password taken (may be empty), the installation identifier made, the options
// written with that password into `optionsFile`, a keeper that holds
// passwords deleted only when the user agrees, the programs made known to the
// desktop. False when it could not be completed (the user was told why).
bool RunFirstRun(QWidget* parent, const std::string& optionsFile);

}  // namespace orv
