/*
 * The first-run dialog collects the administrator password twice, under a welcome text and an
 * emblem. Accept and reject both reach the overridden done. That override lets the dialog end only
 * when MayClose finds the two fields equal, so even Esc cannot skip the check. Password then
 * returns the first field converted by FromQt.
 */
#include "editor/FirstRunFormUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/DialogTexts.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {

namespace {

namespace dt = dialogtexts;

// The same 100-character masked field as the other password dialogs, plus a style sheet for the
// mask character.
QLineEdit* StarEdit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setEchoMode(QLineEdit::Password);
  e->setMaxLength(100);
  // Each character shows as "*".
  e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  return e;
}

}  // namespace

TfFirstRun::TfFirstRun(QWidget* parent)
    : QDialog(parent), ePass1_(StarEdit("ePass1", this)), ePass2_(StarEdit("ePass2", this)) {
  setObjectName(QStringLiteral("fFirstRun"));
  setWindowTitle(ToQt(dt::kFirstRunCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* security = new QGroupBox(ToQt(dt::kFirstRunSecurity), this);
  security->setObjectName(QStringLiteral("gbxSecurity"));
  auto* icon = new QLabel(security);
  icon->setPixmap(SuiteEmblem(48));
  icon->setAlignment(Qt::AlignTop);
  auto* welcome = new QLabel(
      ToQt(dt::kFirstRunWelcome).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), security);
  welcome->setObjectName(QStringLiteral("lbWelcome"));
  welcome->setWordWrap(true);
  auto* securityLayout = new QHBoxLayout(security);
  securityLayout->addWidget(icon);
  securityLayout->addWidget(welcome, 1);

  auto* enter = new QGroupBox(ToQt(dt::kFirstRunEnter), this);
  enter->setObjectName(QStringLiteral("gbxPassword"));
  auto* enterLayout = new QVBoxLayout(enter);
  enterLayout->addWidget(ePass1_);
  enterLayout->addWidget(ePass2_);

  auto* thanks = new QLabel(ToQt(dt::kFirstRunThanks), this);
  thanks->setObjectName(QStringLiteral("lbThanks"));
  thanks->setStyleSheet(QStringLiteral("color: #7a828c;"));
  auto* close = new QPushButton(ToQt(dt::kClose), this);
  close->setObjectName(QStringLiteral("btnClose"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(thanks, 1);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->addWidget(security);
  layout->addWidget(enter);
  layout->addLayout(bottom);
  // The width is fixed at 460 pixels, and the height is then fixed to the size hint, so the dialog
  // cannot be resized.
  setFixedWidth(460);
  setFixedHeight(sizeHint().height());
  ePass1_->setFocus();
}

std::string TfFirstRun::Password() const {
  return FromQt(ePass1_->text());
}

bool TfFirstRun::MayClose() {
  // The fields are compared as QStrings before any encoding. Two empty fields count as equal, so
  // an empty password is accepted.
  if (ePass1_->text() == ePass2_->text()) return true;
  QMessageBox::critical(this, ToQt(dt::kErrorCaption), ToQt(dt::kFirstRunMismatch));
  ePass1_->setFocus();
  return false;
}

void TfFirstRun::done(int result) {
  // When the fields differ the call is dropped, so the dialog stays open after reject as well.
  if (MayClose()) QDialog::done(result);
}

}  // namespace orv
