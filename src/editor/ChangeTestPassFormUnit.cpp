/*
 * A modal dialog that replaces a test's password. Run resets everything and enables the
 * old-password field only when a current password exists. It then lets NewPasswordFieldsOpen
 * decide whether the new-password fields and OK start open; each edit of the old field asks again
 * through eOldPassChange. OK goes to btnOkClick, which stores the new password and accepts only
 * when CheckNewPasswordConfirmation returns no refusal text, so NewPassword is meaningful only
 * after Run returned true.
 */
#include "editor/ChangeTestPassFormUnit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "editing/TestProperties.h"
#include "editor/DialogTexts.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace {

// Builds one of the dialog's three password fields: masked input, at most 100 characters, at least
// 220 pixels wide, with the object name given as Latin-1 text.
QLineEdit* PasswordEdit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setEchoMode(QLineEdit::Password);
  e->setMaxLength(100);
  e->setMinimumWidth(220);
  return e;
}

}  // namespace

TfChangeTestPass::TfChangeTestPass(QWidget* parent)
    : QDialog(parent),
      eOldPass_(PasswordEdit("eOldPass", this)),
      eNewPass_(PasswordEdit("eNewPass", this)),
      eNewPass2_(PasswordEdit("eNewPass2", this)) {
  setObjectName(QStringLiteral("fChangeTestPass"));
  setWindowTitle(ToQt(dialogtexts::kNewPassCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* form = new QFormLayout;
  form->addRow(ToQt(dialogtexts::kOldPass), eOldPass_);
  form->addRow(ToQt(dialogtexts::kNewPass), eNewPass_);
  form->addRow(ToQt(dialogtexts::kNewPass2), eNewPass2_);

  auto* buttons = new QDialogButtonBox(this);
  btnOk_ = buttons->addButton(ToQt(dialogtexts::kOk), QDialogButtonBox::AcceptRole);
  QPushButton* cancel =
      buttons->addButton(ToQt(dialogtexts::kCancel), QDialogButtonBox::RejectRole);
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  btnOk_->setDefault(true);
  // OK is wired to clicked rather than to the button box's accepted signal, so the dialog closes
  // only after btnOkClick has checked the two new entries.
  connect(btnOk_, &QPushButton::clicked, this, &TfChangeTestPass::btnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(eOldPass_, &QLineEdit::textChanged, this, &TfChangeTestPass::eOldPassChange);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [] { ShowHelp("tpEditorPasses"); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // The size is fixed from the size hint only after every row and the button box are in the
  // layout, so the hint covers them all.
  setFixedSize(sizeHint());
}

void TfChangeTestPass::SetNewFieldsOpen(bool open) {
  // Disabled edits take the window's background colour (the style does it).
  eNewPass_->setEnabled(open);
  eNewPass2_->setEnabled(open);
  btnOk_->setEnabled(open);
}

bool TfChangeTestPass::Run(const std::string& current) {
  // Every run starts from scratch: the stored and new passwords and all three fields are reset, so
  // nothing typed in an earlier run survives into this one.
  current_ = current;
  newPassword_.clear();
  for (QLineEdit* e : {eOldPass_, eNewPass_, eNewPass2_}) e->clear();
  eOldPass_->setEnabled(!current_.empty());
  // With an empty second argument, the new fields open at once only if NewPasswordFieldsOpen
  // accepts an empty old password for current_.
  SetNewFieldsOpen(NewPasswordFieldsOpen(current_, ""));
  (current_.empty() ? eNewPass_ : eOldPass_)->setFocus();
  return exec() == QDialog::Accepted;
}

void TfChangeTestPass::eOldPassChange() {
  // Once the old password was typed, the new fields stay open.
  if (eNewPass_->isEnabled()) return;
  // Each edit re-tests the whole text of the old field; the first accepted text opens the fields
  // and moves the focus to the new password.
  if (NewPasswordFieldsOpen(current_, FromQt(eOldPass_->text()))) {
    SetNewFieldsOpen(true);
    eNewPass_->setFocus();
  }
}

void TfChangeTestPass::btnOkClick() {
  const std::string password = FromQt(eNewPass_->text());
  // A non-empty refusal is shown as an error, and the dialog stays open with the entries as typed.
  const std::string refusal = CheckNewPasswordConfirmation(password, FromQt(eNewPass2_->text()));
  if (!refusal.empty()) {
    QMessageBox::critical(this, ToQt(texts::kFillErrorCaption), ToQt(refusal));
    return;
  }
  newPassword_ = password;
  accept();
}

}  // namespace orv
