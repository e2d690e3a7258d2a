#pragma once
// The new-test dialog: the file name, title and comment of a new test and its
// password. In import mode the title and comment come from the imported file.

#include <QDialog>

#include "editing/NewTest.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace orv {

class TfNewTest : public QDialog {
  Q_OBJECT
 public:
  explicit TfNewTest(QWidget* parent = nullptr);

  // Fills the fields as a new dialog shows them, shows it modally and keeps
  // it open while a check fails (telling which). True when confirmed.
  bool Run(bool importMode, const std::string& testFolder);
  // The fields as confirmed (Windows-1251).
  TNewTestFields Fields() const;

  void accept() override;

 private:
  void ProtectionChanged();

  bool importMode_ = false;
  std::string testFolder_;
  QLineEdit* eFileName_;
  QLabel* lbTitle_;
  QLabel* lbTitleStar_;
  QLineEdit* eTitle_;
  QLabel* lbComment_;
  QPlainTextEdit* mComment_;
  QCheckBox* cbxProtect_;
  QLineEdit* ePass_;
  QLineEdit* ePassConfirm_;
  QCheckBox* cbxSavePass_;
};

}  // namespace orv
