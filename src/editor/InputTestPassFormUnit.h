#pragma once
// The dialog that takes the access password of a locked test.

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;

namespace orv {

class TfInputTestPass : public QDialog {
  Q_OBJECT
 public:
  explicit TfInputTestPass(QWidget* parent = nullptr);
  // Empties the field and shows the dialog modally; on "ОК" gives the typed
  // password (Windows-1251) and whether it is to be kept across runs.
  bool Run(std::string& password, bool& keep);

 private:
  QLineEdit* ePass_;
  QCheckBox* cbxSavePass_;
};

}  // namespace orv
