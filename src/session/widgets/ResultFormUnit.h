#pragma once
// The result window: the outcome of the attempt, the link to its log, and the
// choice between another attempt and leaving.

#include <QDialog>
#include <string>

#include "session/SessionViews.h"

class QLabel;
class QPushButton;

namespace orv {

class TfResult : public QDialog, public TResultView {
  Q_OBJECT
 public:
  explicit TfResult(QWidget* parent = nullptr);

  void SetTestName(const std::string& name) override;
  void SetFIO(const std::string& fio) override;
  void SetOtherInfo(const std::string& otherInfo) override;
  void SetOtherInfoCaption(const std::string& caption) override;
  void SetDuration(std::int64_t seconds) override;
  void SetMark(std::int32_t mark) override;
  void SetInterrupted(bool interrupted) override;
  void SetLog(const std::string& log) override;
  // Modal: true for "Тестировать снова" (also Enter), false for "Выйти из
  // программы" (also Esc and closing the window).
  bool AskAgain() override;

 private slots:
  void lbLogClick();

 private:
  QLabel* lbTestName_;
  QLabel* lbFIO_;
  QLabel* lbOtherInfoCaption_;
  QLabel* lbOtherInfo_;
  QLabel* lbTimeOfTest_;
  QLabel* lbMark_;
  QLabel* lbTestInterrupted_;
  std::string log_;
};

}  // namespace orv
