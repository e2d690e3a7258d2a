#pragma once
// The login window: the test-taker's full name and additional field.

#include <QDialog>
#include <string>

#include "session/LoginModel.h"
#include "session/widgets/QtMessageBox.h"

class QLabel;
class QLineEdit;

namespace orv {

class TfLogin : public QDialog, public TLoginDialog {
  Q_OBJECT
 public:
  explicit TfLogin(QWidget* parent = nullptr);

  // The caption of the additional field (option LogoAdditionField), applied
  // every time the window is shown.
  void SetOtherInfoCaption(const std::string& caption) { otherInfoCaption_ = caption; }

  bool ExecuteLogin() override;
  void ClearLogin() override;
  std::string GetFIO() override;
  std::string GetOtherInfo() override;
  std::string FIOCaption() override;
  std::string OtherInfoCaption() override;

 private slots:
  void btnOkClick();

 private:
  QLabel* lbFIO_;
  QLabel* lbOtherInfo_;
  QLineEdit* eFIO_;
  QLineEdit* eOtherInfo_;
  std::string otherInfoCaption_;
  TQtMessageBox messages_;
};

}  // namespace orv
