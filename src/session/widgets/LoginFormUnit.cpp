/*
 * Builds the login dialog behind the TLoginDialog interface: two labelled line edits, an emblem,
 * OK and Cancel. ExecuteLogin applies the stored caption to the additional field's label, refits
 * the window, centres it and runs it modally. OK goes through btnOkClick, which hands the typed
 * values and both labels' current texts to CheckLogin with messages_ and closes only when it
 * returns true. Cancel rejects. The getters read the widgets directly.
 */
#include "session/widgets/LoginFormUnit.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTexts.h"

namespace orv {

TfLogin::TfLogin(QWidget* parent)
    : QDialog(parent),
      lbFIO_(new QLabel(this)),
      lbOtherInfo_(new QLabel(this)),
      eFIO_(new QLineEdit(this)),
      eOtherInfo_(new QLineEdit(this)),
      otherInfoCaption_(session_texts::kLoginOtherInfoDesign),
      messages_(this) {
  using namespace session_texts;
  setObjectName(QStringLiteral("fLogin"));
  setWindowTitle(ToQt(kLoginCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lbFIO_->setObjectName(QStringLiteral("lbFIO"));
  lbFIO_->setText(ToQt(kLoginFIO));
  lbOtherInfo_->setObjectName(QStringLiteral("lbOtherInfo"));
  lbOtherInfo_->setText(ToQt(kLoginOtherInfoDesign));
  eFIO_->setObjectName(QStringLiteral("eFIO"));
  eOtherInfo_->setObjectName(QStringLiteral("eOtherInfo"));
  for (QLineEdit* e : {eFIO_, eOtherInfo_}) {
    // Both fields share one length limit, cast because setMaxLength takes an int.
    e->setMaxLength(static_cast<int>(kLoginMaxLength));
    e->setMinimumWidth(360);
  }
  // Buddies let a label's shortcut move the focus to its field.
  lbFIO_->setBuddy(eFIO_);
  lbOtherInfo_->setBuddy(eOtherInfo_);

  auto* icon = new QLabel(this);
  icon->setPixmap(SuiteEmblem(56));
  icon->setAlignment(Qt::AlignTop);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(ToQt(kOkButton), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(ToQt(kCancelButton), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  ok->setToolTip(ToQt(kLoginOkHint));
  cancel->setToolTip(ToQt(kLoginCancelHint));
  ok->setDefault(true);
  ok->setIcon(
      ThemeIcon({"dialog-ok", "emblem-default"}, style()->standardIcon(QStyle::SP_DialogOkButton)));
  cancel->setIcon(ThemeIcon({"dialog-cancel", "process-stop"},
                            style()->standardIcon(QStyle::SP_DialogCancelButton)));
  // OK is not tied to accept: the input is checked first.
  connect(ok, &QPushButton::clicked, this, &TfLogin::btnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QVBoxLayout;
  fields->addWidget(lbFIO_);
  fields->addWidget(eFIO_);
  fields->addSpacing(8);
  fields->addWidget(lbOtherInfo_);
  fields->addWidget(eOtherInfo_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(12);
  top->addLayout(fields, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->addLayout(top);
  layout->addSpacing(12);
  layout->addWidget(buttons);
  // The window is fixed to its layout's preferred size, so the user cannot resize it.
  setFixedSize(sizeHint());
}

bool TfLogin::ExecuteLogin() {
  lbOtherInfo_->setText(ToQt(otherInfoCaption_));
  // The size is fixed again because the caption just set may be longer or shorter than the last
  // one.
  setFixedSize(sizeHint());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  eFIO_->setFocus();
  return exec() == QDialog::Accepted;
}

void TfLogin::ClearLogin() {
  // Only the typed values are cleared; the captions stay.
  eFIO_->clear();
  eOtherInfo_->clear();
}

std::string TfLogin::GetFIO() {
  return FromQt(eFIO_->text());
}
std::string TfLogin::GetOtherInfo() {
  return FromQt(eOtherInfo_->text());
}
std::string TfLogin::FIOCaption() {
  // The caption passed to CheckLogin is the label as shown, including any shortcut marks in its
  // text.
  return FromQt(lbFIO_->text());
}
std::string TfLogin::OtherInfoCaption() {
  return FromQt(lbOtherInfo_->text());
}

void TfLogin::btnOkClick() {
  // When CheckLogin returns false the dialog stays open with the values as typed.
  if (CheckLogin(GetFIO(), GetOtherInfo(), FIOCaption(), OtherInfoCaption(), messages_)) accept();
}

}  // namespace orv
