#pragma once
// Questions from another test: the dialog that picks a test of the list and a
// range of its questions, and the copy of that range to the end of the test
// being edited, with its progress in the wait window.

#include <string>
#include <vector>

class QWidget;

namespace orv {

class TPassesKeeper;
class TZipTest;
class TfPleaseWait;

// A test the dialog offers (the main window's entries that are not locked).
struct TCandidateTest {
  std::string Caption;   // Windows-1251
  std::string FileName;  // full path
};

// Runs the dialog; when it is confirmed, appends the chosen questions to
// `target` (switched on, with their attachments). True when at least one
// question was appended (the caller then reads its list again from `target`
// and enables Apply); a failure is told to the user here.
bool RunAddQuestFromTest(QWidget* parent, const std::vector<TCandidateTest>& candidates,
                         TZipTest& target, TPassesKeeper& keeper, const std::string& tmpDir,
                         TfPleaseWait* wait);

}  // namespace orv
