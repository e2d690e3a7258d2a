#pragma once
// The size window of a formula or OLE object (fResize): the object's box
// fills the window above its button strip; the author sizes the window with
// the mouse, and on closing the box's width and height are the object's new
// Width and Height.

#include <QDialog>
#include <string_view>

#include "editing/AttachFiles.h"

class QPushButton;

namespace orv {

class TNeutralBox;

class TfResize : public QDialog {
  Q_OBJECT
 public:
  // `name` is what the box shows, `hint` its hint; a 0 side opens at 200 x 100.
  TfResize(const QString& name, std::string_view hint, TObjectSize size, QWidget* parent = nullptr);

  // The box's size now (after closing: the size the author chose).
  TObjectSize ObjectSize() const;
  int ButtonStripHeight() const;

 private:
  TNeutralBox* box_ = nullptr;
  QWidget* pnlButtons_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

}  // namespace orv
