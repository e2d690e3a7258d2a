/*
 * Builds the new-test dialog and ties it to the core's checks. Run resets every field from
 * InitialNewTestFields, stores the mode and the test folder, and shows the dialog modally. Create
 * goes to the overridden accept, which passes Fields() to CheckNewTest with the folder and mode
 * that Run stored. The dialog closes only on Ok; otherwise it shows the message and moves focus to
 * the field at fault, so Run must come before any accept. ProtectionChanged keeps the password
 * edits and the save-password box enabled only while the protection box is checked.
 */
#include "editor/NewTestFormUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "editing/TestListTexts.h"
#include "editor/EditorTexts.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace wt = editor_window_texts;

namespace {

// The file name and title edits are capped at kNameLength characters, and both password edits at
// kPasswordLength.
constexpr int kNameLength = 250;
constexpr int kPasswordLength = 100;
constexpr std::string_view kHelpTopic = "tpEditorNewTest";

// A bold red asterisk marking a required field; it sits in column 1 beside its label.
QLabel* Star(QWidget* parent) {
  auto* star = new QLabel(QStringLiteral("*"), parent);
  star->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  return star;
}

// A masked entry; the object name lets it be looked up with findChild.
QLineEdit* PasswordEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(kPasswordLength);
  return edit;
}

}  // namespace

TfNewTest::TfNewTest(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fNewTest"));
  setWindowTitle(ToQt(wt::kNewTestCaption));

  // Each label takes column 0 with its star in column 1, and its edit spans both columns on the
  // next row. The row++ on the star call moves the edit down: file label row 0, file edit row 1,
  // title label row 2, title edit row 3.
  auto* grid = new QGridLayout;
  int row = 0;
  auto* lbFile = new QLabel(ToQt(wt::kNewFileLabel), this);
  lbFile->setObjectName(QStringLiteral("lbFileName"));
  grid->addWidget(lbFile, row, 0);
  grid->addWidget(Star(this), row++, 1);
  eFileName_ = new QLineEdit(this);
  eFileName_->setObjectName(QStringLiteral("eFileName"));
  eFileName_->setMaxLength(kNameLength);
  grid->addWidget(eFileName_, row++, 0, 1, 2);

  lbTitle_ = new QLabel(ToQt(wt::kNewTitleLabel), this);
  lbTitle_->setObjectName(QStringLiteral("lbTitle"));
  grid->addWidget(lbTitle_, row, 0);
  lbTitleStar_ = Star(this);
  grid->addWidget(lbTitleStar_, row++, 1);
  eTitle_ = new QLineEdit(this);
  eTitle_->setObjectName(QStringLiteral("eTitle"));
  eTitle_->setMaxLength(kNameLength);
  grid->addWidget(eTitle_, row++, 0, 1, 2);

  lbComment_ = new QLabel(ToQt(wt::kNewCommentLabel), this);
  lbComment_->setObjectName(QStringLiteral("lbComment"));
  grid->addWidget(lbComment_, row++, 0, 1, 2);
  mComment_ = new QPlainTextEdit(this);
  mComment_->setObjectName(QStringLiteral("mComment"));
  mComment_->setTabChangesFocus(true);
  mComment_->setMinimumHeight(90);
  grid->addWidget(mComment_, row++, 0, 1, 2);

  cbxProtect_ = new QCheckBox(ToQt(wt::kNewProtect), this);
  cbxProtect_->setObjectName(QStringLiteral("cbxProtect"));
  grid->addWidget(cbxProtect_, row++, 0, 1, 2);
  auto* passes = new QHBoxLayout;
  ePass_ = PasswordEdit(this, "ePass");
  ePassConfirm_ = PasswordEdit(this, "ePassConfirm");
  passes->addWidget(ePass_);
  passes->addWidget(ePassConfirm_);
  grid->addLayout(passes, row++, 0, 1, 2);
  cbxSavePass_ = new QCheckBox(ToQt(wt::kSavePassword), this);
  cbxSavePass_->setObjectName(QStringLiteral("cbxSavePass"));
  grid->addWidget(cbxSavePass_, row++, 0, 1, 2);
  // The password controls follow the protection box from here on; Run also calls ProtectionChanged
  // directly.
  connect(cbxProtect_, &QCheckBox::toggled, this, &TfNewTest::ProtectionChanged);

  auto* buttons = new QDialogButtonBox(this);
  auto* create = buttons->addButton(ToQt(wt::kCreateTest), QDialogButtonBox::AcceptRole);
  create->setObjectName(QStringLiteral("btnCreate"));
  create->setDefault(true);
  auto* cancel = buttons->addButton(ToQt(wt::kCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* help = buttons->addButton(ToQt(wt::kHelpButton), QDialogButtonBox::HelpRole);
  help->setObjectName(QStringLiteral("btnHelp"));
  // The accepted signal reaches the overridden accept, so Create runs the checks instead of
  // closing at once.
  connect(buttons, &QDialogButtonBox::accepted, this, &TfNewTest::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfNewTest::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [] { ShowHelp(kHelpTopic); });
  // F1 opens the same help topic as the Help button.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, [] { ShowHelp(kHelpTopic); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  setMinimumWidth(480);
}

void TfNewTest::ProtectionChanged() {
  const bool on = cbxProtect_->isChecked();
  ePass_->setEnabled(on);
  ePassConfirm_->setEnabled(on);
  cbxSavePass_->setEnabled(on);
}

// Every field is reset so that a dialog shown again keeps nothing from its last use.
bool TfNewTest::Run(bool importMode, const std::string& testFolder) {
  importMode_ = importMode;
  testFolder_ = testFolder;
  const TNewTestFields initial = InitialNewTestFields(importMode);
  eFileName_->setText(ToQt(initial.FileName));
  eTitle_->setText(ToQt(initial.Title));
  mComment_->clear();
  cbxProtect_->setChecked(false);
  ePass_->clear();
  ePassConfirm_->clear();
  cbxSavePass_->setChecked(false);
  // setChecked(false) emits toggled only when the state changes, so an already unchecked box would
  // leave the password edits as they were without this call.
  ProtectionChanged();
  // In import mode the title and comment come from the imported file, so their labels and edits
  // are disabled.
  for (QWidget* w : {static_cast<QWidget*>(lbTitle_), static_cast<QWidget*>(lbTitleStar_),
                     static_cast<QWidget*>(eTitle_), static_cast<QWidget*>(lbComment_),
                     static_cast<QWidget*>(mComment_)})
    w->setEnabled(!importMode);
  // Selecting the proposed name lets typing replace it.
  eFileName_->setFocus();
  eFileName_->selectAll();
  return exec() == QDialog::Accepted;
}

// In import mode the title and comment are returned empty whatever the disabled edits hold. The
// passwords are read even with protection off; the Protect flag tells CheckNewTest whether they
// count.
TNewTestFields TfNewTest::Fields() const {
  TNewTestFields f;
  f.FileName = FromQt(eFileName_->text());
  f.Title = importMode_ ? std::string() : FromQt(eTitle_->text());
  f.Comment = importMode_ ? std::string() : FromQt(mComment_->toPlainText());
  f.Protect = cbxProtect_->isChecked();
  f.Password = FromQt(ePass_->text());
  f.Confirmation = FromQt(ePassConfirm_->text());
  f.SavePassword = cbxSavePass_->isChecked();
  return f;
}

// The dialog stays open until CheckNewTest returns Ok; Cancel still goes straight to reject.
void TfNewTest::accept() {
  std::string message;
  const TNewTestCheck check = CheckNewTest(Fields(), testFolder_, importMode_, message);
  if (check == TNewTestCheck::Ok) {
    QDialog::accept();
    return;
  }
  QMessageBox::critical(this, ToQt(editor_texts::kCaptionFilling), ToQt(message));
  // A mismatch clears both password edits so both are typed again. An empty title focuses the
  // title, and every other failed check focuses the file name.
  switch (check) {
    case TNewTestCheck::PasswordMismatch:
      ePass_->clear();
      ePassConfirm_->clear();
      ePass_->setFocus();
      break;
    case TNewTestCheck::EmptyTitle: eTitle_->setFocus(); break;
    default: eFileName_->setFocus(); break;
  }
}

}  // namespace orv
