#pragma once
// The first-run window: takes the administrator password (typed twice).
// It cannot be closed while the two fields differ.

#include <QDialog>
#include <string>

class QLineEdit;

namespace orv {

class TfFirstRun : public QDialog {
  Q_OBJECT
 public:
  explicit TfFirstRun(QWidget* parent = nullptr);

  // The first field (Windows-1251); may be empty.
  std::string Password() const;

  // "Закрыть", Esc and the close box (through reject) all end here.
  void done(int result) override;

 private:
  // False (after saying so) while the fields differ.
  bool MayClose();

  QLineEdit* ePass1_;
  QLineEdit* ePass2_;
};

}  // namespace orv
