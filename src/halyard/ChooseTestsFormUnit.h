#pragma once
// The examiner's choice of the tests Halyard offers: every test of the test
// folder with a check box, locked ones until their password is typed, and
// the choice kept in "NetTests.txt".

#include <QDialog>
#include <string>

#include "net/OfferedTests.h"

class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

class TfEnterPass;

class TfChooseTests : public QDialog {
  Q_OBJECT
 public:
  // Scans testDir with the passwords `passwordFor` gives (the keeper's) and
  // restores the checks from chosenFile.
  TfChooseTests(const std::string& tmpDir, const std::string& testDir, std::string chosenFile,
                TOfferedTests::PasswordLookup passwordFor, QWidget* parent = nullptr);
  ~TfChooseTests() override;

  // Shows the dialog modally; on OK writes the chosen file anew and gives
  // true. On cancel the checks return to what they were.
  bool Execute();
  TAvailableTests GetChosenTests() const { return offered_.GetChosenTests(); }

  TOfferedTests& Offered() { return offered_; }
  QTreeWidget* List() const { return lvMain_; }
  QPlainTextEdit* InfoBox() const { return mmInfo_; }
  QPushButton* OkButton() const { return btnOk_; }
  // Reverses the order, as a click on the column header does.
  void ReverseOrder();
  void CheckAll(bool checked);

 private:
  void Fill();
  void ItemChanged(QTreeWidgetItem* item);
  void ShowComment();
  void UpdateState();

  TOfferedTests offered_;
  std::string chosenFile_;
  QTreeWidget* lvMain_;
  QPlainTextEdit* mmInfo_;
  QPushButton* btnOk_;
  QStatusBar* status_;
  TfEnterPass* password_;
  bool filling_ = false;
};

}  // namespace orv
