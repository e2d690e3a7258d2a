#pragma once
// The test choice window: the tests as large icons, the selected test's
// comment, "Старт" and "Назад". Kestrel fills its model from the test folder,
// Wren from the server's list.

#include <QDialog>

#include "session/ChooseTestModel.h"
#include "session/LoginModel.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace orv {

class TfChooseTest : public QDialog, public TChooseTestDialog {
  Q_OBJECT
 public:
  explicit TfChooseTest(QWidget* parent = nullptr);

  TChooseTestModel& Model() { return model_; }
  // Shows the model's entries (after FillTestList or a server's list).
  void Reload();

  bool ExecuteChoice() override;
  std::string SelectedTest() override { return model_.SelectedTest(); }

 private slots:
  void lvMainSelectionChange();
  void lvMainDblClick();

 private:
  void ShowSelection();
  TChooseTestModel model_;
  QListWidget* lvMain_;
  QPlainTextEdit* mmInfo_;
  QPushButton* btnOk_;
};

}  // namespace orv
