/*
 * Implements the options dialog, whose four tabs are built once in the constructor. Execute drives
 * one use of it. LoadData copies the record into the controls, exec runs the dialog modally, and
 * OK passes through btnOkClick, which accepts only when FirstError finds nothing. StoreData then
 * writes the controls back into the record. The strings it hands out live in members of the
 * dialog, so they stay valid until the next store or until the dialog is deleted. A stored
 * password unlocks the new-password fields only after it is typed exactly, and the global test
 * settings are visible only while "global" is chosen.
 */
#include "facets/OptionsFormUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/SettingsControls.h"
#include "facets/FacetsTexts.h"
#include "model/UtilsUnit.h"
#include "qtsupport/QtText.h"
#include "qtsupport/TestSettingsFields.h"
#include "qtsupport/WindowTools.h"

namespace orv {

namespace {

// Turns a Windows-1251 text into a QString.
QString Text(std::string_view cp1251) {
  return ToQt(cp1251);
}

// Sets the object name and hands the same pointer back with its own type, so a widget can be made
// and named in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A masked edit limited to 100 characters.
QLineEdit* PasswordEdit(const char* name, QWidget* parent) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(100);
  return edit;
}

// A spin box limited to [min, max] and at least 72 pixels wide.
QSpinBox* UpDown(const char* name, int min, int max, QWidget* parent) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(min, max);
  spin->setMinimumWidth(72);
  return spin;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// Null reads as an empty text.
std::string TextOrEmpty(const char* text) {
  return text ? std::string(text) : std::string();
}

// A decimal integer with an optional sign, within 32 bits.
bool ParseInt(const QString& text, std::int32_t& value) {
  bool ok = false;
  const QString trimmed = text.trimmed();
  // Only ASCII digits are allowed, with one sign in the first place. isDigit alone would also pass
  // other scripts' digits. "12a" and "1 2" fail here. Spaces around the number were trimmed first.
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const QChar c = trimmed[i];
    if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+'))) return false;
  }
  // toInt fails on an empty string, on a bare sign and on anything outside 32 bits. `value` is
  // then left untouched.
  const int parsed = trimmed.toInt(&ok, 10);
  if (ok) value = parsed;
  return ok;
}

}  // namespace

TfOptions::TfOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fOptions"));
  setWindowTitle(Text(texts::kOptCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // The tabs sit at the bottom of the dialog.
  pcMain_ = Named(new QTabWidget(this), "pcMain");
  pcMain_->setTabPosition(QTabWidget::South);
  pcMain_->addTab(MakeGeneralPage(), Text(texts::kOptPageGeneral));
  pcMain_->addTab(MakeTestingPage(), Text(texts::kOptPageTesting));
  // The editor page is kept so that a double-click can hide or show its tab.
  tsEditor_ = MakeEditorPage();
  pcMain_->addTab(tsEditor_, Text(texts::kOptPageEditor));
  pcMain_->addTab(MakeTesterPage(), Text(texts::kOptPageTester));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      Named(buttons->addButton(Text(texts::kOk), QDialogButtonBox::AcceptRole), "btnOk");
  QPushButton* cancel =
      Named(buttons->addButton(Text(texts::kCancel), QDialogButtonBox::RejectRole), "btnCancel");
  ok->setDefault(true);
  // OK is wired to btnOkClick and not straight to accept, so a form with errors keeps the dialog
  // open. The button box's own accepted signal is never connected.
  connect(ok, &QPushButton::clicked, this, &TfOptions::btnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(pcMain_, 1);
  layout->addWidget(buttons);
  resize(700, 620);
}

QWidget* TfOptions::MakeGeneralPage() {
  // The page has no parent until addTab takes it.
  auto* page = Named(new QWidget, "tsGeneral");

  auto* password = Named(new QGroupBox(Text(texts::kOptAdminPassword), page), "gbxPassword");
  eOldPass_ = PasswordEdit("eOldPass", password);
  eNewPass_ = PasswordEdit("eNewPass", password);
  eNewPass2_ = PasswordEdit("eNewPass2", password);
  auto* passForm = new QFormLayout(password);
  passForm->addRow(Text(texts::kOptOldPassword), eOldPass_);
  passForm->addRow(Text(texts::kOptNewPassword), eNewPass_);
  passForm->addRow(Text(texts::kOptRepeatPassword), eNewPass2_);
  // Only the old-password edit is watched, because typing the right password there unlocks the
  // other two.
  connect(eOldPass_, &QLineEdit::textChanged, this, &TfOptions::eOldPassChange);

  auto* folders = Named(new QGroupBox(Text(texts::kOptFolders), page), "gbxFolders");
  eTestDir_ = Named(new QLineEdit(folders), "eTestDir");
  eTmpDir_ = Named(new QLineEdit(folders), "eTmpDir");
  eStatFileName_ = Named(new QLineEdit(folders), "eStatFileName");
  // The statistics file name is limited to 20 characters.
  eStatFileName_->setMaxLength(20);
  auto* btnTestDir = Named(new QPushButton(Text(texts::kOptBrowse), folders), "btnTestDir");
  auto* btnTmpDir = Named(new QPushButton(Text(texts::kOptBrowse), folders), "btnTmpDir");
  btnTestDir->setAutoDefault(false);
  btnTmpDir->setAutoDefault(false);
  connect(btnTestDir, &QPushButton::clicked, this, &TfOptions::btnTestDirClick);
  connect(btnTmpDir, &QPushButton::clicked, this, &TfOptions::btnTmpDirClick);
  auto* grid = new QGridLayout(folders);
  grid->addWidget(new QLabel(Text(texts::kOptTestDir), folders), 0, 0, 1, 2);
  grid->addWidget(eTestDir_, 1, 0);
  grid->addWidget(btnTestDir, 1, 1);
  grid->addWidget(new QLabel(Text(texts::kOptTmpDir), folders), 2, 0, 1, 2);
  grid->addWidget(eTmpDir_, 3, 0);
  grid->addWidget(btnTmpDir, 3, 1);
  grid->addWidget(new QLabel(Text(texts::kOptStatFile), folders), 4, 0, 1, 2);
  auto* statRow = new QHBoxLayout;
  eStatFileName_->setFixedWidth(220);
  statRow->addWidget(eStatFileName_);
  statRow->addStretch();
  grid->addLayout(statRow, 5, 0, 1, 2);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(password);
  layout->addWidget(folders);
  layout->addStretch();
  return page;
}

QWidget* TfOptions::MakeTestingPage() {
  auto* page = Named(new QWidget, "tsTesting");

  auto* marks = Named(new QGroupBox(Text(texts::kOptMarks), page), "gbxMarks");
  eMaxMark_ = Named(new QLineEdit(marks), "eMaxMark");
  eMaxMark_->setFixedWidth(120);
  auto* marksLayout = new QVBoxLayout(marks);
  marksLayout->addWidget(WrappedLabel(Text(texts::kOptMarksExplanation), marks));
  marksLayout->addWidget(eMaxMark_);

  auto* tests = Named(new QGroupBox(Text(texts::kOptTests), page), "gbxTests");
  rbIndividual_ = Named(new QRadioButton(Text(texts::kOptIndividual), tests), "rbIndividual");
  rbGlobal_ = Named(new QRadioButton(Text(texts::kOptGlobal), tests), "rbGlobal");
  // toggled fires on both checking and unchecking, so the rbGlobal choice reaches the slot through
  // this button too.
  connect(rbIndividual_, &QRadioButton::toggled, this, &TfOptions::rbIndividualClick);
  // One signal covers both buttons of the pair.

  pcGlobal_ = Named(new QTabWidget(tests), "pcGlobal");

  // The global test settings, on three pages.
  fields_ = new TTestSettingsFields({99999, 59, 3600, 999}, this);
  // Any change in the settings fields re-runs the enabling of the dialog and of the fields.
  connect(fields_, &TTestSettingsFields::Changed, this, &TfOptions::UpdateEnabling);
  auto* time = Named(new QWidget, "tsTime");
  fields_->BuildTime(time);
  // The cast relies on BuildTime having given the page a QVBoxLayout. The stretch keeps the fields
  // at the top.
  static_cast<QVBoxLayout*>(time->layout())->addStretch();

  auto* answers = Named(new QWidget, "tsAnswers");
  auto* right = Named(new QGroupBox(Text(texts::kOptRightAnswer), answers), "gbxRightAnswer");
  fields_->BuildAnswer(right);
  auto* skip = Named(new QGroupBox(Text(texts::kOptSkipping), answers), "gbxSkip");
  fields_->BuildSkip(skip);
  auto* answersLayout = new QVBoxLayout(answers);
  answersLayout->addWidget(right);
  answersLayout->addWidget(skip);
  answersLayout->addStretch();

  auto* count = Named(new QWidget, "tsCount");
  fields_->BuildCount(count);
  static_cast<QVBoxLayout*>(count->layout())->addStretch();

  pcGlobal_->addTab(time, Text(texts::kOptPageTime));
  pcGlobal_->addTab(answers, Text(texts::kOptPageAnswers));
  pcGlobal_->addTab(count, Text(texts::kOptPageCount));

  auto* testsLayout = new QVBoxLayout(tests);
  testsLayout->addWidget(rbIndividual_);
  testsLayout->addWidget(rbGlobal_);
  testsLayout->addWidget(pcGlobal_, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(marks);
  layout->addWidget(tests, 1);
  return page;
}

QWidget* TfOptions::MakeEditorPage() {
  auto* page = Named(new QWidget, "tsEditor");
  auto* compression = Named(new QGroupBox(Text(texts::kOptCompression), page), "gbxCompression");
  trbPackLevel_ = Named(new QSlider(Qt::Horizontal, compression), "trbPackLevel");
  // Ten pack levels, 0 to 9, and a page step moves one level.
  trbPackLevel_->setRange(0, 9);
  trbPackLevel_->setPageStep(1);
  trbPackLevel_->setTickPosition(QSlider::TicksBelow);
  trbPackLevel_->setTickInterval(1);
  auto* ends = new QHBoxLayout;
  ends->addWidget(new QLabel(Text(texts::kOptNoCompression), compression));
  ends->addStretch();
  ends->addWidget(new QLabel(Text(texts::kOptMaxCompression), compression));
  auto* layout = new QVBoxLayout(compression);
  layout->addWidget(WrappedLabel(Text(texts::kOptCompressionExplanation), compression));
  layout->addWidget(trbPackLevel_);
  layout->addLayout(ends);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(compression);
  pageLayout->addStretch();
  return page;
}

QWidget* TfOptions::MakeTesterPage() {
  auto* page = Named(new QWidget, "tsTester");
  eAdditionField_ = Named(new QLineEdit(page), "eAdditionField");
  eAdditionField_->setMaxLength(250);
  cbxShowPreMark_ = Named(new QCheckBox(Text(texts::kOptShowPreMark), page), "cbxShowPreMark");

  auto* fonts = Named(new QGroupBox(Text(texts::kOptFontSizes), page), "gbxFonts");
  udQuestFont_ = UpDown("udQuestFont", 1, 72, fonts);
  udAnswerFont_ = UpDown("udAnswerFont", 1, 72, fonts);
  // Each preview label sits in a scroll area 64 pixels high, so a large font scrolls instead of
  // growing the dialog. The label is made without a parent, and setWidget takes it.
  auto preview = [fonts](const char* name) {
    auto* label = Named(new QLabel(Text(texts::kOptPreviewText)), name);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Base);
    auto* scroll = new QScrollArea(fonts);
    scroll->setWidget(label);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFixedHeight(64);
    return std::pair{label, scroll};
  };
  auto [questPreview, questScroll] = preview("pnlQuestPreview");
  auto [answerPreview, answerScroll] = preview("pnlAnswerPreview");
  pnlQuestPreview_ = questPreview;
  pnlAnswerPreview_ = answerPreview;
  auto* fontGrid = new QGridLayout(fonts);
  fontGrid->addWidget(new QLabel(Text(texts::kOptQuestFont), fonts), 0, 0);
  fontGrid->addWidget(udQuestFont_, 0, 1);
  fontGrid->addWidget(questScroll, 0, 2);
  fontGrid->addWidget(new QLabel(Text(texts::kOptAnswerFont), fonts), 1, 0);
  fontGrid->addWidget(udAnswerFont_, 1, 1);
  fontGrid->addWidget(answerScroll, 1, 2);
  fontGrid->setColumnStretch(2, 1);
  // Either size change redraws both previews.
  connect(udQuestFont_, &QSpinBox::valueChanged, this, &TfOptions::UpdatePreviews);
  connect(udAnswerFont_, &QSpinBox::valueChanged, this, &TfOptions::UpdatePreviews);

  auto* animation = Named(new QGroupBox(Text(texts::kOptAnimation), page), "gbxAnimation");
  trbAnimate_ = Named(new QSlider(Qt::Horizontal, animation), "trbAnimate");
  // Range 1 to 40, with "fast" at the left end. StoreData narrows the value to a byte, which this
  // range fits.
  trbAnimate_->setRange(1, 40);
  auto* animationLayout = new QHBoxLayout(animation);
  animationLayout->addWidget(new QLabel(Text(texts::kOptFast), animation));
  animationLayout->addWidget(trbAnimate_, 1);
  animationLayout->addWidget(new QLabel(Text(texts::kOptSlow), animation));

  auto* color = Named(new QGroupBox(Text(texts::kOptBackColor), page), "gbxBackColor");
  // A plain button whose style sheet shows the current colour. A click opens the colour dialog.
  pnlBackColor_ = Named(new QPushButton(color), "pnlBackColor");
  pnlBackColor_->setFixedSize(96, 32);
  pnlBackColor_->setAutoDefault(false);
  connect(pnlBackColor_, &QPushButton::clicked, this, &TfOptions::pnlBackColorClick);
  auto* colorLayout = new QHBoxLayout(color);
  colorLayout->addWidget(pnlBackColor_);
  colorLayout->addStretch();

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(animation, 3);
  bottom->addWidget(color, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(Text(texts::kOptAdditionField), page));
  layout->addWidget(eAdditionField_);
  layout->addWidget(cbxShowPreMark_);
  layout->addWidget(fonts);
  layout->addLayout(bottom);
  layout->addStretch();
  return page;
}

void TfOptions::LoadData(const TOptionsData& options) {
  // loading_ keeps rbIndividualClick from showing its notice while the radio buttons are set from
  // the record. infoShown_ is reset so the notice can appear once per opening.
  loading_ = true;
  infoShown_ = false;
  password_ = TextOrEmpty(options.Unlock);
  for (QLineEdit* e : {eOldPass_, eNewPass_, eNewPass2_}) e->clear();
  // With a stored password, only the old-password edit is enabled. With none, the new pair is
  // enabled at once.
  eOldPass_->setEnabled(!password_.empty());
  eNewPass_->setEnabled(password_.empty());
  eNewPass2_->setEnabled(password_.empty());

  eTestDir_->setText(ToQt(TextOrEmpty(options.TestDir)));
  eTmpDir_->setText(ToQt(TextOrEmpty(options.TmpDir)));
  eStatFileName_->setText(ToQt(TextOrEmpty(options.StatisticFile)));
  eMaxMark_->setText(QString::number(options.BonusSystem));
  (options.UseGlobalSettings ? rbGlobal_ : rbIndividual_)->setChecked(true);

  fields_->Show(ControlsFromSettings(options.TestSettings));

  // The sliders and spin boxes clamp values outside their ranges, so for example a pack level of
  // 12 shows as 9.
  trbPackLevel_->setValue(options.PackLevel);
  eAdditionField_->setText(ToQt(TextOrEmpty(options.LogoAdditionField)));
  udQuestFont_->setValue(options.QuestFontSize);
  udAnswerFont_->setValue(options.AnswerFontSize);
  SetBackColor(options.BackColor);
  trbAnimate_->setValue(options.AnimateSpeed);
  cbxShowPreMark_->setChecked(options.ShowPreMark);
  // CheckErrors has no control in the dialog. It is kept here only so StoreData can hand it back.
  checkErrors_ = options.CheckErrors;

  // Every opening starts on the first tab of both tab widgets.
  pcMain_->setCurrentIndex(0);
  pcGlobal_->setCurrentIndex(0);
  // The previews and the visibility of the global pages are brought in line with the loaded values
  // before loading_ is cleared.
  UpdatePreviews();
  UpdateEnabling();
  loading_ = false;
}

std::string TfOptions::FirstError() const {
  // The confirmation is checked only while the new-password pair is enabled.
  if (eNewPass_->isEnabled() && eNewPass_->text() != eNewPass2_->text())
    return std::string(texts::kOptErrPasswordConfirm);
  // The folder counts as missing when NormalizeSpaces leaves nothing of it.
  if (NormalizeSpaces(FromQt(eTestDir_->text())).empty())
    return std::string(texts::kOptErrNoTestDir);
  const std::string statFile = FromQt(eStatFileName_->text());
  if (NormalizeSpaces(statFile).empty()) return std::string(texts::kOptErrNoStatFile);
  // The name is tested as typed; only the emptiness check goes through NormalizeSpaces.
  if (HasInvalidFileNameChars(statFile)) return std::string(texts::kOptErrBadStatFile);
  // Marks are scaled to the greatest mark: it must be a positive number.
  std::int32_t maxMark = 0;
  // "0" parses but fails the bound, "abc" fails to parse, and both give the same message.
  if (!ParseInt(eMaxMark_->text(), maxMark) || maxMark < 1)
    return std::string(texts::kOptErrMaxMark);
  // Empty means every check passed.
  return {};
}

void TfOptions::StoreData(TOptionsData& options) {
  // While the new pair is enabled, its text becomes the password, even when empty. Otherwise the
  // password loaded from the record is handed back unchanged.
  if (eNewPass_->isEnabled())
    unlock_ = FromQt(eNewPass_->text());
  else
    unlock_ = password_;
  testDir_ = FromQt(eTestDir_->text());
  tmpDir_ = FromQt(eTmpDir_->text());
  statisticFile_ = FromQt(eStatFileName_->text());
  logoAdditionField_ = FromQt(eAdditionField_->text());
  // The record points into this dialog's members: the texts stay valid until the next StoreData or
  // until the dialog is deleted.
  options.Unlock = unlock_.c_str();
  options.TestDir = testDir_.c_str();
  options.TmpDir = tmpDir_.c_str();
  options.StatisticFile = statisticFile_.c_str();
  options.LogoAdditionField = logoAdditionField_.c_str();

  // The old value is the fallback if parsing fails. btnOkClick has already required a parsable
  // value of at least 1.
  std::int32_t maxMark = options.BonusSystem;
  ParseInt(eMaxMark_->text(), maxMark);
  options.BonusSystem = maxMark;
  options.UseGlobalSettings = rbGlobal_->isChecked() ? 1 : 0;

  options.TestSettings = SettingsFromControls(fields_->Controls(), UnusedTimeFlags::AsChosen);

  options.PackLevel = trbPackLevel_->value();
  options.QuestFontSize = udQuestFont_->value();
  options.AnswerFontSize = udAnswerFont_->value();
  options.BackColor = backColor_;
  options.AnimateSpeed = static_cast<std::uint8_t>(trbAnimate_->value());
  options.ShowPreMark = cbxShowPreMark_->isChecked();
  options.CheckErrors = checkErrors_;
}

bool TfOptions::Execute(TOptionsData& options) {
  LoadData(options);
  // On Cancel or close the record is left untouched.
  if (exec() != QDialog::Accepted) return false;
  StoreData(options);
  return true;
}

void TfOptions::btnOkClick() {
  const std::string error = FirstError();
  if (error.empty()) {
    accept();
    return;
  }
  // The message shows and the dialog stays open for correction.
  QMessageBox::critical(this, Text(texts::kOptErrorCaption), ToQt(error));
}

void TfOptions::eOldPassChange(const QString& text) {
  // Runs on each keystroke. The typed text is compared case-sensitively, as Windows-1251, with the
  // stored password. Once it matches, the old edit is disabled, so later edits are ignored by this
  // slot.
  if (!eOldPass_->isEnabled() || FromQt(text) != password_) return;
  eOldPass_->setEnabled(false);
  eNewPass_->setEnabled(true);
  eNewPass2_->setEnabled(true);
  eNewPass_->setFocus();
}

void TfOptions::rbIndividualClick(bool checked) {
  // Taken before UpdateEnabling, which hides the global pages. isHidden reflects only the explicit
  // hiding, so it is right even before the dialog is shown.
  const bool globalShown = !pcGlobal_->isHidden();
  // The notice appears only for a user switch from visible global settings to individual, and at
  // most once per opening.
  if (checked && !loading_ && globalShown && !infoShown_) {
    infoShown_ = true;
    // Updated before the modal notice, so the global pages are already gone behind it.
    UpdateEnabling();
    QMessageBox::information(this, Text(texts::kOptInfoCaption), Text(texts::kOptIndividualInfo));
    return;
  }
  UpdateEnabling();
}

void TfOptions::UpdateEnabling() {
  // The global settings tabs are shown only while "global" is chosen.
  pcGlobal_->setVisible(rbGlobal_->isChecked());

  fields_->UpdateEnabling();
}

void TfOptions::UpdatePreviews() {
  for (auto [label, spin] :
       {std::pair{pnlQuestPreview_, udQuestFont_}, std::pair{pnlAnswerPreview_, udAnswerFont_}}) {
    // The family name has no _w and is read as Latin-1. The serif hint picks a serif face when
    // that family is missing.
    QFont font(QString::fromLatin1(texts::kOptPreviewFont.data(),
                                   static_cast<qsizetype>(texts::kOptPreviewFont.size())));
    font.setStyleHint(QFont::Serif);
    font.setPointSize(spin->value());
    label->setFont(font);
    // The label is sized to its text plus a margin, so a font taller than the 64-pixel scroll area
    // gives scroll bars.
    label->resize(label->sizeHint() + QSize(16, 8));
  }
}

void TfOptions::SetBackColor(std::int32_t stored) {
  // The raw stored value is kept for StoreData; ColorFromStored makes the colour that the button
  // shows.
  backColor_ = stored;
  const QColor color = ColorFromStored(stored);
  pnlBackColor_->setStyleSheet(
      QStringLiteral(
          "QPushButton { background: %1; border: 1px solid #8f96a0; border-radius: 3px; }")
          .arg(color.name()));
}

void TfOptions::BrowseFolder(QLineEdit* edit, std::string_view title) {
  QString folder = QFileDialog::getExistingDirectory(this, ToQt(title), edit->text());
  // Cancelling the chooser gives an empty name and leaves the edit unchanged.
  if (folder.isEmpty()) return;
  folder = QDir::toNativeSeparators(folder);
  // A trailing separator is always added, so "/home/u/tests" becomes "/home/u/tests/".
  if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
  edit->setText(folder);
}

void TfOptions::btnTestDirClick() {
  BrowseFolder(eTestDir_, texts::kOptChooseTestDir);
}
void TfOptions::btnTmpDirClick() {
  BrowseFolder(eTmpDir_, texts::kOptChooseTmpDir);
}

void TfOptions::pnlBackColorClick() {
  const QColor chosen =
      QColorDialog::getColor(ColorFromStored(backColor_), this, Text(texts::kOptBackColor));
  // A cancelled colour dialog gives an invalid colour and keeps the current one.
  if (chosen.isValid()) SetBackColor(StoredFromColor(chosen));
}

void TfOptions::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click on the dialog's own area hides the editor tab, or shows it again.
  const int index = pcMain_->indexOf(tsEditor_);
  pcMain_->setTabVisible(index, !pcMain_->isTabVisible(index));
  event->accept();
}

}  // namespace orv
