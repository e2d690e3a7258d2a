#pragma once
// Questions from another test: the dialog that picks a test of the list and a
// range of its questions, and the copy of that range to the end of the test
// being edited, with its progress in the wait window.

#include <QDialog>
#include <string>
#include <vector>

#include "model/TestUnit.h"
#include "model/WorkFolder.h"

class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace orv {

class TPassesKeeper;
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

// The dialog itself: two pages, the tests and then the chosen test's
// questions. Its own test object reads the chosen test in a working folder
// of its own inside `tmpDir` (never the one the edited test shares), which
// goes with the dialog.
class TfAddQuestFromTest : public QDialog {
  Q_OBJECT
 public:
  TfAddQuestFromTest(const std::vector<TCandidateTest>& candidates, TPassesKeeper& keeper,
                     const std::string& tmpDir, QWidget* parent = nullptr);

  // Shows the dialog modally; true when "ОК" confirmed a range of questions.
  bool Run();
  // The confirmed rows, 0-based, first <= last.
  int FirstRow() const { return first_; }
  int LastRow() const { return last_; }
  // The chosen test, opened.
  TZipTest& Test() { return test_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void btnNextClick();
  void btnBackClick();
  void btnOkClick();
  void UpdateNext();

  // Declared before the test: the test's folder lies inside it and goes first.
  TWorkFolder base_;
  TZipTest test_;
  TPassesKeeper& keeper_;
  std::vector<TCandidateTest> candidates_;
  QStackedWidget* pages_;
  QListWidget* lvTests_;
  QTableWidget* sgQuestions_;
  QPushButton* btnNext_;
  int first_ = -1;
  int last_ = -1;
};

}  // namespace orv
