/*
 * A modal dialog that asks for a locked test's access password and whether to keep it. The main
 * window builds one instance and reuses it. Each Run empties the field, but the keep box holds its
 * last state, and the outputs are written only on OK.
 */
#include "editor/InputTestPassFormUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "editor/EditorTexts.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace wt = editor_window_texts;

TfInputTestPass::TfInputTestPass(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fInputTestPass"));
  setWindowTitle(ToQt(wt::kInputPassCaption));
  auto* label = new QLabel(ToQt(wt::kInputPassLabel), this);
  label->setObjectName(QStringLiteral("lbPass"));
  ePass_ = new QLineEdit(this);
  ePass_->setObjectName(QStringLiteral("ePass"));
  ePass_->setEchoMode(QLineEdit::Password);
  ePass_->setMaxLength(100);
  // Ties the label to the field, so a mnemonic in the label moves the focus to the password.
  label->setBuddy(ePass_);
  cbxSavePass_ = new QCheckBox(ToQt(wt::kSavePassword), this);
  cbxSavePass_->setObjectName(QStringLiteral("cbxSavePass"));
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(ToQt(wt::kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  auto* cancel = buttons->addButton(ToQt(wt::kCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  // OK and Cancel close the dialog through their roles' signals; nothing is checked before
  // accepting.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, [] { ShowHelp("tpEditorPasses"); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(ePass_);
  layout->addWidget(cbxSavePass_);
  layout->addWidget(buttons);
  setMinimumWidth(320);
}

bool TfInputTestPass::Run(std::string& password, bool& keep) {
  ePass_->clear();
  ePass_->setFocus();
  // On cancel, the caller's password and keep are left as they were.
  if (exec() != QDialog::Accepted) return false;
  password = FromQt(ePass_->text());
  keep = cbxSavePass_->isChecked();
  return true;
}

}  // namespace orv
