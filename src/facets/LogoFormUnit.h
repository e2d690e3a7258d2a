#pragma once
// The start-up logo: a borderless picture that stays on top with a hint line,
// closed by a one-second count (tmrCloser) or by HideLogo.

#include <QTimer>
#include <QWidget>

class QLabel;

namespace orv {

class TfLogo : public QWidget {
  Q_OBJECT
 public:
  TfLogo();

  // Arms the closing count with the seconds.
  void SetTag(int seconds) { tag_ = seconds; }
  int Tag() const { return tag_; }
  void SetHint(const QString& text);
  QString Hint() const;
  // HideLogo: a logo just shown stays until its count runs out; one shown
  // for a tick already closes at once.
  void HideLogo();

 public slots:
  // One tick of tmrCloser.
  void tmrCloserTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* tmrCloser_;
  QLabel* lbHint_;
  int tag_ = 0;
  bool justShown_ = false;
};

}  // namespace orv
