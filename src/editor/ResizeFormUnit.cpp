/*
 * Builds the size window as one zero-margin column, with the object's box above a strip that holds
 * a single Close button, which accepts the dialog. The constructor sizes the window from the
 * object's size, and ObjectSize turns the window's size back into the object's size. Both methods
 * subtract or add ButtonStripHeight, so the two conversions stay in step.
 */
#include "editor/ResizeFormUnit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/AttachTexts.h"
#include "qtsupport/QtText.h"
#include "session/widgets/NeutralBox.h"

namespace orv {

namespace at = attach_texts;

TfResize::TfResize(const QString& name, std::string_view hint, TObjectSize size, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("fResize"));
  setWindowTitle(ToQt(at::kResizeCaption));
  auto* column = new QVBoxLayout(this);
  // With no margins and no spacing, the box's height is exactly the window's height less the
  // strip's height, which ObjectSize relies on.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  box_ = new TNeutralBox(name, this);
  box_->setObjectName(QStringLiteral("OleContainer"));
  box_->setMinimumSize(8, 8);
  setToolTip(ToQt(hint));
  column->addWidget(box_, 1);
  pnlButtons_ = new QWidget(this);
  pnlButtons_->setObjectName(QStringLiteral("pnlButtons"));
  auto* row = new QHBoxLayout(pnlButtons_);
  row->setContentsMargins(6, 6, 6, 6);
  row->addStretch(1);
  btnClose_ = new QPushButton(ToQt(at::kResizeClose), pnlButtons_);
  btnClose_->setObjectName(QStringLiteral("btnClose"));
  btnClose_->setDefault(true);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(btnClose_);
  column->addWidget(pnlButtons_);
  // A zero side falls back to the default; for example {0, 50} opens the box 200 wide and 50 tall,
  // above the strip.
  const int w = size.Width > 0 ? size.Width : 200;
  const int h = size.Height > 0 ? size.Height : 100;
  // The client area is the object's size plus the button strip, however
  // narrow the object: the strip's button stays whole.
  resize(std::max(w, pnlButtons_->sizeHint().width()), h + ButtonStripHeight());
}

int TfResize::ButtonStripHeight() const {
  return pnlButtons_->sizeHint().height();
}

TObjectSize TfResize::ObjectSize() const {
  // Each side is clamped to the range of a 16-bit field. A window shorter than the strip gives
  // height 0, and a width of 70000 gives 65535.
  const auto clamp = [](int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); };
  // The box fills the window above the strip.
  return {clamp(width()), clamp(height() - ButtonStripHeight())};
}

}  // namespace orv
