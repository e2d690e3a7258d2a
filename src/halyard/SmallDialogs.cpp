/*
 * Builds two modal dialogs, a masked password prompt and a port entry box, each ending in the same
 * OK/Cancel row. Each dialog is built once in its constructor and reused through Execute, which
 * resets the field, runs exec() and reads the result only when the dialog was accepted. The port
 * dialog checks the typed value in its accept() override, so a bad port keeps the dialog open.
 */
#include "halyard/SmallDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "halyard/HalyardFormTexts.h"
#include "halyard/HalyardIni.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {

namespace ht = halyard_texts;

namespace {

// OK is the default button, so Enter accepts. Its click reaches accept() through a virtual call,
// which lets TfSetPort's override check the port before the dialog closes.
QHBoxLayout* OkCancel(QDialog* dialog) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = new QPushButton(ToQt(ht::kOk));
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(ToQt(ht::kCancel));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

TfEnterPass::TfEnterPass(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fEnterPass"));
  setWindowTitle(ToQt(ht::kEnterPassCaption));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel;
  picture->setObjectName(QStringLiteral("imgLock"));
  picture->setPixmap(ThemeIcon({"dialog-password", "system-lock-screen", "changes-prevent"},
                               style()->standardIcon(QStyle::SP_MessageBoxWarning))
                         .pixmap(48, 48));
  top->addWidget(picture, 0, Qt::AlignTop);
  auto* fields = new QVBoxLayout;
  fields->addWidget(new QLabel(ToQt(ht::kEnterPassLabel)));
  eAccessPass_ = new QLineEdit;
  eAccessPass_->setObjectName(QStringLiteral("eAccessPass"));
  eAccessPass_->setEchoMode(QLineEdit::Password);
  eAccessPass_->setMinimumWidth(220);
  fields->addWidget(eAccessPass_);
  top->addLayout(fields);
  layout->addLayout(top);
  layout->addLayout(OkCancel(this));
}

bool TfEnterPass::Execute(std::string& password) {
  // Cleared on every call, so a password typed for an earlier test never shows again; on Cancel
  // the argument is left untouched.
  eAccessPass_->clear();
  eAccessPass_->setFocus();
  if (exec() != QDialog::Accepted) return false;
  password = FromQt(eAccessPass_->text());
  return true;
}

TfSetPort::TfSetPort(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fSetPort"));
  setWindowTitle(ToQt(ht::kPortCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ToQt(ht::kPortLabel)));
  ePort_ = new QLineEdit;
  ePort_->setObjectName(QStringLiteral("ePort"));
  ePort_->setMaxLength(16);
  ePort_->setMinimumWidth(240);
  layout->addWidget(ePort_);
  layout->addLayout(OkCancel(this));
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [] { ShowHelp("tpHalyardPort"); });
}

void TfSetPort::accept() {
  const int port = ParsePortText(FromQt(ePort_->text()));
  // A parse result of 0 counts as bad input: the error is shown, the text is selected for
  // retyping, and returning without QDialog::accept keeps the dialog open.
  if (port == 0) {
    QMessageBox::critical(this, ToQt(ht::kCaptionError), ToQt(ht::kBadPort));
    ePort_->setFocus();
    ePort_->selectAll();
    return;
  }
  port_ = port;
  QDialog::accept();
}

int TfSetPort::Execute(int currentPort) {
  ePort_->setText(QString::number(currentPort));
  ePort_->selectAll();
  ePort_->setFocus();
  // Preset so that port_ always holds a value; on Cancel the current port comes back, so 8080
  // stays 8080 whatever was typed.
  port_ = currentPort;
  return exec() == QDialog::Accepted ? port_ : currentPort;
}

}  // namespace orv
