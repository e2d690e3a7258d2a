/*
 * Builds the administrator password prompt and checks what is typed against the password given at
 * construction. Execute clears and focuses the edit before each modal run, so an earlier entry
 * never carries over. btnOkClick is the only path to accept here, and only on an exact match. A
 * wrong entry shows an error and keeps the dialog open, so exec returns Accepted only after a
 * correct password; the cancel button rejects.
 */
#include "facets/PassFormUnit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "facets/FacetsTexts.h"
#include "model/Cp1251.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {

TfPass::TfPass(std::string password, QWidget* parent)
    : QDialog(parent), password_(std::move(password)), ePass_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("fPass"));
  setWindowTitle(ToQt(texts::kPassCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* icon = new QLabel(this);
  icon->setPixmap(SuiteEmblem(48));
  icon->setAlignment(Qt::AlignTop);

  ePass_->setObjectName(QStringLiteral("ePass"));
  ePass_->setEchoMode(QLineEdit::Password);
  ePass_->setMaxLength(100);
  ePass_->setMinimumWidth(260);

  auto* hint = new QLabel(
      ToQt(texts::kPassHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
  hint->setObjectName(QStringLiteral("lbHint"));
  hint->setStyleSheet(QStringLiteral("color: #7a828c;"));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(ToQt(texts::kOk), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(ToQt(texts::kCancel), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TfPass::btnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QVBoxLayout;
  fields->addWidget(ePass_);
  fields->addWidget(hint);
  fields->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(8);
  top->addLayout(fields, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // Fixes the size at the layout's preferred size, widened to at least 400 pixels; the height is
  // the layout's own, since expanding to a zero height never changes it.
  setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
}

bool TfPass::Execute() {
  ePass_->clear();
  ePass_->setFocus();
  return exec() == QDialog::Accepted;
}

void TfPass::btnOkClick() {
  // A character outside the code page could only match the '?' it would turn
  // into; such an entry is wrong.
  const QByteArray typed = ePass_->text().toUtf8();
  const bool representable = IsCp1251Representable(
      std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
  // The code page test comes first and short-circuits, so FromQt is compared only for text that
  // maps fully onto the code page. A failure leaves the dialog open with focus back in the edit
  // for another try.
  if (!representable || FromQt(ePass_->text()) != password_) {
    QMessageBox::critical(this, ToQt(texts::kPassWrongCaption), ToQt(texts::kPassWrong));
    ePass_->setFocus();
    return;
  }
  accept();
}

}  // namespace orv
