#pragma once
// The administrator password prompt.

#include <QDialog>
#include <string>

class QLineEdit;

namespace orv {

class TfPass : public QDialog {
  Q_OBJECT
 public:
  // `password`: the right password, Windows-1251, compared exactly.
  explicit TfPass(std::string password, QWidget* parent = nullptr);

  // Runs the prompt with an empty edit; true once the right password was
  // confirmed, false when cancelled.
  bool Execute();

 private slots:
  void btnOkClick();

 private:
  std::string password_;
  QLineEdit* ePass_;
};

}  // namespace orv
