#pragma once
// The settings dialog ("-setup"): the server's address and port, written to
// "Wren.ini" on "ОК" once both are valid.

#include <QDialog>
#include <string>

#include "session/widgets/QtMessageBox.h"

class QLineEdit;

namespace orv {

class TfSettings : public QDialog {
  Q_OBJECT
 public:
  // Opens with the values of `iniFile` (defaults when it is missing).
  explicit TfSettings(std::string iniFile, QWidget* parent = nullptr);

 private slots:
  void btnOkClick();

 private:
  std::string iniFile_;
  QLineEdit* eAddress_;
  QLineEdit* ePort_;
  TQtMessageBox messages_;
};

}  // namespace orv
