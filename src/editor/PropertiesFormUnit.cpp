/*
 * The test-properties dialog puts a general page and a settings page over a TTestProperties model,
 * which does the loading and applying. Load fills the widgets from the model's view with loading_
 * set, so the edits' change signals do not enable Apply. Any later edit enables Apply through
 * Changed. ApplyChanges gathers the edits, passes them to the model's Apply and refreshes the
 * shown name, title, password state and size. OK first checks the file name, then applies if Apply
 * is enabled. Exec returns the model's Applied(), so Load must come before Exec.
 */
#include "editor/PropertiesFormUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/ChangeTestPassFormUnit.h"
#include "editor/DialogTexts.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "qtsupport/TestSettingsFields.h"

namespace orv {

namespace {

namespace dt = dialogtexts;

// Sets a widget's object name and hands the widget back, so creation and naming fit in one
// expression.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// File names go through the local 8-bit file-name encoding of QFile, while title and comment text
// goes through ToQt and FromQt.
QString NativeName(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string FromNative(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

// A read-only value whose text the user can select and copy with the mouse.
QLabel* ValueLabel(const char* name, QWidget* parent) {
  auto* lb = Named(new QLabel(parent), name);
  lb->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return lb;
}

}  // namespace

// The model gets the shared test and keeper; the dialog reaches them only through it.
TfProperties::TfProperties(TZipTest& test, TPassesKeeper& keeper, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<TTestProperties>(test, keeper)) {
  setObjectName(QStringLiteral("fProperties"));
  setWindowTitle(ToQt(dt::kPropertiesCaption));
  // Removes the title-bar context-help button; F1 gives help instead.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  pcMain_ = Named(new QTabWidget(this), "pcMain");
  pcMain_->addTab(MakeGeneralPage(), ToQt(dt::kPageGeneral));
  // The settings page is kept in a member so that Load can remove its tab and add it back.
  tsSettings_ = MakeSettingsPage();
  pcMain_->addTab(tsSettings_, ToQt(dt::kPageSettings));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(ToQt(dt::kOk), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(ToQt(dt::kCancel), QDialogButtonBox::RejectRole);
  btnApply_ = buttons->addButton(ToQt(dt::kApply), QDialogButtonBox::ApplyRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  btnApply_->setObjectName(QStringLiteral("btnApply"));
  ok->setDefault(true);
  // OK goes through btnOkClick, not straight to accept, so the name check and any pending apply
  // run first.
  connect(ok, &QPushButton::clicked, this, &TfProperties::btnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnApply_, &QPushButton::clicked, this, &TfProperties::btnApplyClick);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [] { ShowHelp("tpEditorProperties"); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(pcMain_, 1);
  layout->addWidget(buttons);
  // As wide with the general page alone (a locked test) as with both.
  setMinimumWidth(sizeHint().width());
}

TfProperties::~TfProperties() = default;

QWidget* TfProperties::MakeGeneralPage() {
  auto* page = Named(new QWidget, "tsGeneral");
  eFileName_ = Named(new QLineEdit(page), "eFileName");
  eFileName_->setMaxLength(250);
  eTitle_ = Named(new QLineEdit(page), "eTitle");
  eTitle_->setMaxLength(250);
  mComment_ = Named(new QPlainTextEdit(page), "mComment");
  mComment_->setTabChangesFocus(true);
  mComment_->setMinimumHeight(90);
  lbSize_ = ValueLabel("lbSize", page);
  lbQuestCount_ = ValueLabel("lbQuestCount", page);
  lbCompression_ = ValueLabel("lbCompression", page);
  lbPassState_ = ValueLabel("lbPassState", page);
  btnSetPass_ = Named(new QPushButton(ToQt(dt::kSetPassword), page), "btnSetPass");
  cbxSavePass_ = Named(new QCheckBox(ToQt(dt::kSavePassword), page), "cbxSavePass");
  connect(btnSetPass_, &QPushButton::clicked, this, &TfProperties::btnSetPassClick);

  // Three columns: captions in 0, values in 1, which stretches, and the set-password button in 2.
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  int row = 0;
  grid->addWidget(new QLabel(ToQt(dt::kFileName), page), row, 0);
  grid->addWidget(eFileName_, row++, 1, 1, 2);
  grid->addWidget(new QLabel(ToQt(dt::kTitle), page), row, 0);
  grid->addWidget(eTitle_, row++, 1, 1, 2);
  grid->addWidget(new QLabel(ToQt(dt::kComment), page), row++, 0, 1, 3);
  grid->addWidget(mComment_, row++, 0, 1, 3);
  auto* line = new QFrame(page);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  grid->addWidget(line, row++, 0, 1, 3);
  grid->addWidget(new QLabel(ToQt(dt::kFileSize), page), row, 0);
  grid->addWidget(lbSize_, row++, 1, 1, 2);
  grid->addWidget(new QLabel(ToQt(dt::kQuestions), page), row, 0);
  grid->addWidget(lbQuestCount_, row++, 1, 1, 2);
  grid->addWidget(new QLabel(ToQt(dt::kCompression), page), row, 0);
  grid->addWidget(lbCompression_, row++, 1, 1, 2);
  grid->addWidget(new QLabel(ToQt(dt::kPassword), page), row, 0);
  grid->addWidget(lbPassState_, row, 1);
  grid->addWidget(btnSetPass_, row++, 2);
  grid->addWidget(cbxSavePass_, row++, 1, 1, 2);
  grid->setRowStretch(row, 1);

  // Any edit on the general page marks the dialog as changed.
  connect(eFileName_, &QLineEdit::textChanged, this, &TfProperties::Changed);
  connect(eTitle_, &QLineEdit::textChanged, this, &TfProperties::Changed);
  connect(mComment_, &QPlainTextEdit::textChanged, this, &TfProperties::Changed);
  connect(cbxSavePass_, &QCheckBox::toggled, this, &TfProperties::Changed);
  return page;
}

QWidget* TfProperties::MakeSettingsPage() {
  auto* page = Named(new QWidget, "tsSettings");
  // Parented to the dialog; its Changed signal feeds the same Apply enabling as the general page.
  fields_ = new TTestSettingsFields({}, this);
  connect(fields_, &TTestSettingsFields::Changed, this, &TfProperties::Changed);
  auto* time = Named(new QGroupBox(ToQt(dt::kGroupTime), page), "gbxTime");
  fields_->BuildTime(time);
  auto* more = Named(new QGroupBox(ToQt(dt::kGroupMore), page), "gbxMore");
  fields_->BuildCount(more);
  auto* right = Named(new QGroupBox(ToQt(dt::kGroupRightAnswer), page), "gbxRightAnswer");
  fields_->BuildAnswer(right);
  auto* skip = Named(new QGroupBox(ToQt(dt::kGroupSkip), page), "gbxSkip");
  fields_->BuildSkip(skip);

  auto* grid = new QGridLayout(page);
  grid->addWidget(time, 0, 0, 1, 2);
  grid->addWidget(more, 1, 0, 1, 2);
  grid->addWidget(right, 2, 0);
  grid->addWidget(skip, 2, 1);
  grid->setRowStretch(3, 1);
  return page;
}

TSettingsControls TfProperties::Controls() const {
  return fields_->Controls();
}

// The save-password box is enabled only when the model allows saving the password.
void TfProperties::ShowPasswordState() {
  lbPassState_->setText(
      ToQt(model_->PasswordPresent() ? texts::kPasswordPresent : texts::kPasswordAbsent));
  cbxSavePass_->setEnabled(model_->SavePasswordEnabled());
}

// loading_ stays true while the fields are filled, so their change signals leave Apply disabled;
// it ends disabled below.
void TfProperties::Load(const std::string& testFile, bool showSettings) {
  loading_ = true;
  const TPropertiesView& v = model_->Load(testFile);
  setWindowTitle(ToQt(std::string(dt::kPropertiesCaption) + v.Title));
  eFileName_->setText(NativeName(v.FileName));
  eTitle_->setText(ToQt(v.Title));
  // Records whether the settings are read back in ApplyChanges.
  settingsPage_ = !v.Locked;
  if (v.Locked) {
    // What needs the password cannot be shown nor changed.
    mComment_->setPlainText(ToQt(texts::kUnavailable));
    mComment_->setEnabled(false);
    lbQuestCount_->setText(ToQt(texts::kUnavailable));
    btnSetPass_->setEnabled(false);
    cbxSavePass_->setChecked(false);
    const int index = pcMain_->indexOf(tsSettings_);
    if (index >= 0) pcMain_->removeTab(index);
  } else {
    // The comment is held with CRLF line ends and edited with LF, so "a\r\nb" shows as "a\nb";
    // ApplyChanges turns it back.
    mComment_->setPlainText(ToQt(v.Comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    mComment_->setEnabled(true);
    lbQuestCount_->setText(QString::number(v.QuestCount));
    btnSetPass_->setEnabled(true);
    cbxSavePass_->setChecked(model_->SavePasswordEnabled() && model_->PasswordKept());
    fields_->Show(ControlsFromSettings(v.Settings));
    const int index = pcMain_->indexOf(tsSettings_);
    // The settings tab is added only if asked for and absent, and removed if not asked for and
    // present.
    if (showSettings && index < 0) pcMain_->addTab(tsSettings_, ToQt(dt::kPageSettings));
    if (!showSettings && index >= 0) pcMain_->removeTab(index);
  }
  ShowPasswordState();
  lbSize_->setText(QString::number(v.Size) + ToQt(texts::kBytes));
  lbCompression_->setText(QString::number(v.Compression) + QStringLiteral(" %"));
  btnApply_->setEnabled(false);
  pcMain_->setCurrentIndex(0);
  loading_ = false;
}

// The result is the model's Applied(), not the exec result, so Apply followed by Cancel still
// returns true.
bool TfProperties::Exec() {
  eFileName_->setFocus();
  exec();
  return model_->Applied();
}

void TfProperties::Changed() {
  if (!loading_) btnApply_->setEnabled(true);
}

// The new password is handed to the model; Apply is enabled so it is applied with the other edits.
void TfProperties::btnSetPassClick() {
  TfChangeTestPass dialog(this);
  if (!dialog.Run(model_->RememberedPassword())) return;
  // Read before the new password is given to the model, to tell a test that just got its first
  // password.
  const bool hadPassword = model_->SavePasswordEnabled();
  model_->SetPendingPassword(dialog.NewPassword());
  ShowPasswordState();
  // A password the test gets now is kept unless the user says otherwise:
  // one lost at the end of the run would lock the test.
  if (!hadPassword && model_->SavePasswordEnabled()) cbxSavePass_->setChecked(true);
  btnApply_->setEnabled(true);
}

// On failure the message is shown and the edits stay, with focus on the file name when that step
// or the rename failed. On success the name, title, password state and size are shown as the model
// now holds them.
bool TfProperties::ApplyChanges() {
  TPropertiesEdits edits;
  edits.FileName = FromNative(eFileName_->text());
  edits.Title = FromQt(eTitle_->text());
  edits.Comment =
      FromQt(mComment_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
  edits.SavePassword = cbxSavePass_->isChecked();
  // Settings are passed only when the settings page belongs to this load; for a locked test they
  // stay unset.
  if (settingsPage_) edits.Settings = SettingsFromControls(Controls(), UnusedTimeFlags::Cleared);
  const TApplyResult r = model_->Apply(edits);
  if (!r.Ok()) {
    QMessageBox::critical(this, ToQt(r.Caption), ToQt(r.Message));
    if (r.Failed == ApplyStep::FileName || r.Failed == ApplyStep::Rename) eFileName_->setFocus();
    return false;
  }
  // Refilling the name would fire textChanged, so loading_ keeps Apply from being enabled again.
  loading_ = true;
  eFileName_->setText(NativeName(model_->View().FileName));
  setWindowTitle(ToQt(std::string(dt::kPropertiesCaption) + model_->Title()));
  ShowPasswordState();
  lbSize_->setText(QString::number(model_->View().Size) + ToQt(texts::kBytes));
  loading_ = false;
  btnApply_->setEnabled(false);
  return true;
}

void TfProperties::btnApplyClick() {
  ApplyChanges();
}

void TfProperties::btnOkClick() {
  // The file name is checked even when nothing was changed, and a refused name keeps the dialog
  // open.
  if (const std::string refusal = CheckTestFileName(FromNative(eFileName_->text()));
      !refusal.empty()) {
    QMessageBox::critical(this, ToQt(texts::kFillErrorCaption), ToQt(refusal));
    eFileName_->setFocus();
    return;
  }
  // Applies only when something is pending; a failed apply keeps the dialog open.
  if (btnApply_->isEnabled() && !ApplyChanges()) return;
  accept();
}

}  // namespace orv
