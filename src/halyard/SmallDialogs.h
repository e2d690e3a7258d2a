#pragma once
// Halyard's small dialogs: the test password prompt and the port dialog.

#include <QDialog>
#include <string>

class QLineEdit;

namespace orv {

// The password of a protected test (masked).
class TfEnterPass : public QDialog {
  Q_OBJECT
 public:
  explicit TfEnterPass(QWidget* parent = nullptr);
  // Shows the dialog modally; true with the typed password (Windows-1251) on OK.
  bool Execute(std::string& password);
  QLineEdit* PasswordEdit() const { return eAccessPass_; }

 private:
  QLineEdit* eAccessPass_;
};

// The port to listen on. A port is accepted from 1 to 65535 only; anything
// else typed is told and the dialog stays open.
class TfSetPort : public QDialog {
  Q_OBJECT
 public:
  explicit TfSetPort(QWidget* parent = nullptr);
  // Shows the dialog with the current port; the port typed on OK, the
  // current one when cancelled.
  int Execute(int currentPort);
  QLineEdit* PortEdit() const { return ePort_; }
  void accept() override;

 private:
  QLineEdit* ePort_;
  int port_ = 0;
};

}  // namespace orv
