/*
 * Shows the server's address and port while a connection is tried, and reports when the test-taker
 * gives up. Cancel, Esc and closing the window all end in reject(), which marks the dialog
 * cancelled and emits CancelRequested. Fail closes the dialog through the base class, so it does
 * neither.
 */
#include "wren/WaitConnectionFormUnit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "model/UtilsUnit.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"
#include "wren/WrenTexts.h"

namespace orv {

TfWaitConnection::TfWaitConnection(const std::string& address, std::uint16_t port, QWidget* parent)
    : QDialog(parent), lbHint_(new QLabel(this)) {
  using namespace wren_texts;
  setObjectName(QStringLiteral("fWaitConnection"));
  setWindowTitle(ToQt(kWaitCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lbHint_->setObjectName(QStringLiteral("lbHint"));
  // The port is cast to int to match the %d in the hint text.
  lbHint_->setText(ToQt(RemoveCR(FormatText(kWaitHint, address, static_cast<int>(port)))));
  lbHint_->setWordWrap(false);
  // Selectable so the address can be copied; word wrap stays off to keep the address on one line.
  lbHint_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* icon = new QLabel(this);
  icon->setPixmap(SuiteEmblem(48));
  icon->setAlignment(Qt::AlignTop);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel =
      buttons->addButton(ToQt(session_texts::kCancelButton), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setIcon(ThemeIcon({"dialog-cancel", "process-stop"},
                            style()->standardIcon(QStyle::SP_DialogCancelButton)));
  buttons->setCenterButtons(true);
  connect(cancel, &QPushButton::clicked, this, &TfWaitConnection::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(8);
  top->addWidget(lbHint_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // The dialog takes the size of its contents and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfWaitConnection::reject() {
  // The guard lets CancelRequested fire at most once, even if reject is called again.
  if (!cancelled_) {
    cancelled_ = true;
    emit CancelRequested();
  }
  // The base reject runs on every call, so the dialog closes even on a repeated one.
  QDialog::reject();
}

}  // namespace orv
