#pragma once
// The log window: the attempt log, read only, and "Закрыть".

#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace orv {

class TfLog : public QDialog {
  Q_OBJECT
 public:
  // `log`: Windows-1251, CR LF line breaks.
  explicit TfLog(const std::string& log, QWidget* parent = nullptr);
  QString Text() const;

 private:
  QPlainTextEdit* mmMain_;
};

}  // namespace orv
