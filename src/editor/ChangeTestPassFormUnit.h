#pragma once
// The new-password dialog: the old password (when the test has one) must be
// typed exactly before a new one and its confirmation can be entered.

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace orv {

class TfChangeTestPass : public QDialog {
  Q_OBJECT
 public:
  explicit TfChangeTestPass(QWidget* parent = nullptr);

  // Runs the dialog for a test whose password is `current` (Windows-1251,
  // empty when none). True when confirmed; the new password (possibly empty:
  // the protection is removed) is then NewPassword().
  bool Run(const std::string& current);
  const std::string& NewPassword() const { return newPassword_; }

 private slots:
  void eOldPassChange();
  void btnOkClick();

 private:
  void SetNewFieldsOpen(bool open);

  std::string current_;
  std::string newPassword_;
  QLineEdit* eOldPass_;
  QLineEdit* eNewPass_;
  QLineEdit* eNewPass2_;
  QPushButton* btnOk_;
};

}  // namespace orv
