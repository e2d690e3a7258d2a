#pragma once
// The wait for the server: shown while the client tries to connect, with
// "Отмена" (also Esc) to give up.

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;

namespace orv {

class TfWaitConnection : public QDialog {
  Q_OBJECT
 public:
  // `address` Windows-1251, as the settings file gives it.
  TfWaitConnection(const std::string& address, std::uint16_t port, QWidget* parent = nullptr);

  // The test-taker gave up ("Отмена", Esc, closing the window).
  bool Cancelled() const { return cancelled_; }
  // Closes the dialog as failed without counting it as given up.
  void Fail() { QDialog::reject(); }

  void reject() override;

 signals:
  void CancelRequested();

 private:
  QLabel* lbHint_;
  bool cancelled_ = false;
};

}  // namespace orv
