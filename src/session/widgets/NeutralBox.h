#pragma once
// What stands for an attachment this platform cannot show: formulas and OLE
// objects (there is no OLE here) and pictures the toolkit cannot decode
// (EMF, WMF). A light box of the stored proportions naming the kind.

#include <QString>
#include <QWidget>

namespace orv {

class TNeutralBox : public QWidget {
 public:
  TNeutralBox(const QString& text, QWidget* parent);
  const QString& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
};

}  // namespace orv
