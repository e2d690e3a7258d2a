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

namespace orv {

namespace {

namespace dt = dialogtexts;

template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QSpinBox* UpDown(const char* name, QWidget* parent) {
  auto* ud = Named(new QSpinBox(parent), name);
  ud->setFixedWidth(72);
  return ud;
}

// The up-down's range, widened to hold a stored value beyond it, so that
// applying other changes never cuts a setting the dialog did not touch.
void SetRange(QSpinBox* ud, int min, int max, int value) {
  ud->setRange(std::min(min, value), std::max(max, value));
  ud->setValue(value);
}

QString NativeName(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string FromNative(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

QLabel* ValueLabel(const char* name, QWidget* parent) {
  auto* lb = Named(new QLabel(parent), name);
  lb->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return lb;
}

}  // namespace

TfProperties::TfProperties(TZipTest& test, TPassesKeeper& keeper, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<TTestProperties>(test, keeper)) {
  setObjectName(QStringLiteral("fProperties"));
  setWindowTitle(ToQt(dt::kPropertiesCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  pcMain_ = Named(new QTabWidget(this), "pcMain");
  pcMain_->addTab(MakeGeneralPage(), ToQt(dt::kPageGeneral));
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

  connect(eFileName_, &QLineEdit::textChanged, this, &TfProperties::Changed);
  connect(eTitle_, &QLineEdit::textChanged, this, &TfProperties::Changed);
  connect(mComment_, &QPlainTextEdit::textChanged, this, &TfProperties::Changed);
  connect(cbxSavePass_, &QCheckBox::toggled, this, &TfProperties::Changed);
  return page;
}

QWidget* TfProperties::MakeSettingsPage() {
  auto* page = Named(new QWidget, "tsSettings");

  auto* time = Named(new QGroupBox(ToQt(dt::kGroupTime), page), "gbxTime");
  rbNoLimit_ = Named(new QRadioButton(ToQt(dt::kNoLimit), time), "rbNoLimit");
  rbQuestLimit_ = Named(new QRadioButton(ToQt(dt::kQuestLimit), time), "rbQuestLimit");
  rbGlobalLimit_ = Named(new QRadioButton(ToQt(dt::kGlobalLimit), time), "rbGlobalLimit");
  auto* limitKind = new QButtonGroup(time);
  for (QRadioButton* rb : {rbNoLimit_, rbQuestLimit_, rbGlobalLimit_}) limitKind->addButton(rb);
  udMinutes_ = UpDown("udMinutes", time);
  udSeconds_ = UpDown("udSeconds", time);
  lbMinutes_ = new QLabel(ToQt(dt::kMinutes), time);
  lbSeconds_ = new QLabel(ToQt(dt::kSeconds), time);
  rbWholeTest_ = Named(new QRadioButton(ToQt(dt::kWholeTest), time), "rbWholeTest");
  rbEachQuestion_ = Named(new QRadioButton(ToQt(dt::kEachQuestion), time), "rbEachQuestion");
  auto* scope = new QButtonGroup(time);
  scope->addButton(rbWholeTest_);
  scope->addButton(rbEachQuestion_);
  cbxNoLimitForInput_ =
      Named(new QCheckBox(ToQt(dt::kNoLimitForInput), time), "cbxNoLimitForInput");
  auto* amount = new QHBoxLayout;
  amount->addSpacing(24);
  amount->addWidget(udMinutes_);
  amount->addWidget(lbMinutes_);
  amount->addSpacing(12);
  amount->addWidget(udSeconds_);
  amount->addWidget(lbSeconds_);
  amount->addSpacing(16);
  amount->addWidget(rbWholeTest_);
  amount->addWidget(rbEachQuestion_);
  amount->addStretch();
  auto* inputRow = new QHBoxLayout;
  inputRow->addSpacing(24);
  inputRow->addWidget(cbxNoLimitForInput_);
  inputRow->addStretch();
  auto* timeLayout = new QVBoxLayout(time);
  timeLayout->addWidget(rbNoLimit_);
  timeLayout->addWidget(rbQuestLimit_);
  timeLayout->addWidget(rbGlobalLimit_);
  timeLayout->addLayout(amount);
  timeLayout->addLayout(inputRow);

  auto* more = Named(new QGroupBox(ToQt(dt::kGroupMore), page), "gbxMore");
  udQuestsCount_ = UpDown("udQuestsCount", more);
  cbxRandomOrder_ = Named(new QCheckBox(ToQt(dt::kRandomOrder), more), "cbxRandomOrder");
  cbxShuffleAnswers_ = Named(new QCheckBox(ToQt(dt::kShuffleAnswers), more), "cbxShuffleAnswers");
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(ToQt(dt::kQuestsCount), more));
  countRow->addWidget(udQuestsCount_);
  countRow->addStretch();
  auto* moreLayout = new QVBoxLayout(more);
  moreLayout->addLayout(countRow);
  moreLayout->addWidget(cbxRandomOrder_);
  moreLayout->addWidget(cbxShuffleAnswers_);

  auto* right = Named(new QGroupBox(ToQt(dt::kGroupRightAnswer), page), "gbxRightAnswer");
  rbHideAnswer_ = Named(new QRadioButton(ToQt(dt::kHideAnswer), right), "rbHideAnswer");
  rbShowAnswer_ = Named(new QRadioButton(ToQt(dt::kShowAnswer), right), "rbShowAnswer");
  cbxHideAfter_ = Named(new QCheckBox(ToQt(dt::kHideAfter), right), "cbxHideAfter");
  udHideSeconds_ = UpDown("udHideSeconds", right);
  lbHideSeconds_ = new QLabel(ToQt(dt::kHideSeconds), right);
  auto* hideRow = new QHBoxLayout;
  hideRow->addSpacing(24);
  hideRow->addWidget(cbxHideAfter_);
  hideRow->addWidget(udHideSeconds_);
  hideRow->addWidget(lbHideSeconds_);
  hideRow->addStretch();
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->addWidget(rbHideAnswer_);
  rightLayout->addWidget(rbShowAnswer_);
  rightLayout->addLayout(hideRow);

  auto* skip = Named(new QGroupBox(ToQt(dt::kGroupSkip), page), "gbxSkip");
  rbNoSkip_ = Named(new QRadioButton(ToQt(dt::kNoSkip), skip), "rbNoSkip");
  rbAllowSkip_ = Named(new QRadioButton(ToQt(dt::kAllowSkip), skip), "rbAllowSkip");
  cbxLimitSkip_ = Named(new QCheckBox(ToQt(dt::kLimitSkip), skip), "cbxLimitSkip");
  udSkipCount_ = UpDown("udSkipCount", skip);
  lbSkipCount_ = new QLabel(ToQt(dt::kSkipCount), skip);
  auto* skipRow = new QHBoxLayout;
  skipRow->addSpacing(24);
  skipRow->addWidget(cbxLimitSkip_);
  skipRow->addWidget(udSkipCount_);
  skipRow->addWidget(lbSkipCount_);
  skipRow->addStretch();
  auto* skipLayout = new QVBoxLayout(skip);
  skipLayout->addWidget(rbNoSkip_);
  skipLayout->addWidget(rbAllowSkip_);
  skipLayout->addLayout(skipRow);

  auto* grid = new QGridLayout(page);
  grid->addWidget(time, 0, 0, 1, 2);
  grid->addWidget(more, 1, 0, 1, 2);
  grid->addWidget(right, 2, 0);
  grid->addWidget(skip, 2, 1);
  grid->setRowStretch(3, 1);

  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           rbNoLimit_, rbQuestLimit_, rbGlobalLimit_, rbWholeTest_, rbEachQuestion_,
           cbxNoLimitForInput_, cbxRandomOrder_, cbxShuffleAnswers_, rbHideAnswer_, rbShowAnswer_,
           cbxHideAfter_, rbNoSkip_, rbAllowSkip_, cbxLimitSkip_}) {
    connect(b, &QAbstractButton::toggled, this, &TfProperties::UpdateEnabling);
    connect(b, &QAbstractButton::toggled, this, &TfProperties::Changed);
  }
  for (QSpinBox* ud : {udMinutes_, udSeconds_, udQuestsCount_, udHideSeconds_, udSkipCount_})
    connect(ud, &QSpinBox::valueChanged, this, &TfProperties::Changed);
  return page;
}

void TfProperties::ShowControls(const TSettingsControls& c) {
  QRadioButton* const limits[] = {rbNoLimit_, rbQuestLimit_, rbGlobalLimit_};
  limits[c.Time]->setChecked(true);
  SetRange(udMinutes_, 0, 100, c.Minutes);
  SetRange(udSeconds_, 0, 100, c.Seconds);
  (c.WholeTest ? rbWholeTest_ : rbEachQuestion_)->setChecked(true);
  cbxNoLimitForInput_->setChecked(c.NoLimitForInput);
  SetRange(udQuestsCount_, 1, 999, c.QuestsCount);
  cbxRandomOrder_->setChecked(c.RandomOrder);
  cbxShuffleAnswers_->setChecked(c.ShuffleAnswers);
  (c.ShowAnswer ? rbShowAnswer_ : rbHideAnswer_)->setChecked(true);
  cbxHideAfter_->setChecked(c.HideAfter);
  SetRange(udHideSeconds_, kMinHideSeconds, 100, c.HideSeconds);
  (c.AllowSkip ? rbAllowSkip_ : rbNoSkip_)->setChecked(true);
  cbxLimitSkip_->setChecked(c.LimitSkip);
  SetRange(udSkipCount_, kMinSkipCount, 100, c.SkipCount);
}

TSettingsControls TfProperties::Controls() const {
  TSettingsControls c;
  if (rbNoLimit_->isChecked())
    c.Time = TSettingsControls::NoLimit;
  else if (rbQuestLimit_->isChecked())
    c.Time = TSettingsControls::QuestionLimits;
  else
    c.Time = TSettingsControls::GlobalLimit;
  c.Minutes = udMinutes_->value();
  c.Seconds = udSeconds_->value();
  c.WholeTest = rbWholeTest_->isChecked();
  c.NoLimitForInput = cbxNoLimitForInput_->isChecked();
  c.QuestsCount = udQuestsCount_->value();
  c.RandomOrder = cbxRandomOrder_->isChecked();
  c.ShuffleAnswers = cbxShuffleAnswers_->isChecked();
  c.ShowAnswer = rbShowAnswer_->isChecked();
  c.HideAfter = cbxHideAfter_->isChecked();
  c.HideSeconds = udHideSeconds_->value();
  c.AllowSkip = rbAllowSkip_->isChecked();
  c.LimitSkip = cbxLimitSkip_->isChecked();
  c.SkipCount = udSkipCount_->value();
  return c;
}

void TfProperties::UpdateEnabling() {
  const TSettingsEnabling e = SettingsEnabling(Controls());
  for (QWidget* w : std::initializer_list<QWidget*>{udMinutes_, udSeconds_, lbMinutes_, lbSeconds_,
                                                    rbWholeTest_, rbEachQuestion_})
    w->setEnabled(e.LimitFields);
  cbxNoLimitForInput_->setEnabled(e.NoLimitForInput);
  cbxHideAfter_->setEnabled(e.HideAfter);
  lbHideSeconds_->setEnabled(e.HideAfter);
  udHideSeconds_->setEnabled(e.HideSeconds);
  cbxLimitSkip_->setEnabled(e.LimitSkip);
  lbSkipCount_->setEnabled(e.LimitSkip);
  udSkipCount_->setEnabled(e.SkipCount);
}

void TfProperties::ShowPasswordState() {
  lbPassState_->setText(
      ToQt(model_->PasswordPresent() ? texts::kPasswordPresent : texts::kPasswordAbsent));
  cbxSavePass_->setEnabled(model_->SavePasswordEnabled());
}

void TfProperties::Load(const std::string& testFile, bool showSettings) {
  loading_ = true;
  const TPropertiesView& v = model_->Load(testFile);
  setWindowTitle(ToQt(std::string(dt::kPropertiesCaption) + v.Title));
  eFileName_->setText(NativeName(v.FileName));
  eTitle_->setText(ToQt(v.Title));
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
    mComment_->setPlainText(ToQt(v.Comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    mComment_->setEnabled(true);
    lbQuestCount_->setText(QString::number(v.QuestCount));
    btnSetPass_->setEnabled(true);
    cbxSavePass_->setChecked(model_->SavePasswordEnabled() && model_->PasswordKept());
    ShowControls(ControlsFromSettings(v.Settings));
    const int index = pcMain_->indexOf(tsSettings_);
    if (showSettings && index < 0) pcMain_->addTab(tsSettings_, ToQt(dt::kPageSettings));
    if (!showSettings && index >= 0) pcMain_->removeTab(index);
  }
  ShowPasswordState();
  lbSize_->setText(QString::number(v.Size) + ToQt(texts::kBytes));
  lbCompression_->setText(QString::number(v.Compression) + QStringLiteral(" %"));
  UpdateEnabling();
  btnApply_->setEnabled(false);
  pcMain_->setCurrentIndex(0);
  loading_ = false;
}

bool TfProperties::Exec() {
  eFileName_->setFocus();
  exec();
  return model_->Applied();
}

void TfProperties::Changed() {
  if (!loading_) btnApply_->setEnabled(true);
}

void TfProperties::btnSetPassClick() {
  TfChangeTestPass dialog(this);
  if (!dialog.Run(model_->RememberedPassword())) return;
  const bool hadPassword = model_->SavePasswordEnabled();
  model_->SetPendingPassword(dialog.NewPassword());
  ShowPasswordState();
  // A password the test gets now is kept unless the user says otherwise:
  // one lost at the end of the run would lock the test.
  if (!hadPassword && model_->SavePasswordEnabled()) cbxSavePass_->setChecked(true);
  btnApply_->setEnabled(true);
}

bool TfProperties::ApplyChanges() {
  TPropertiesEdits edits;
  edits.FileName = FromNative(eFileName_->text());
  edits.Title = FromQt(eTitle_->text());
  edits.Comment =
      FromQt(mComment_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
  edits.SavePassword = cbxSavePass_->isChecked();
  if (settingsPage_) edits.Settings = SettingsFromControls(Controls(), UnusedTimeFlags::Cleared);
  const TApplyResult r = model_->Apply(edits);
  if (!r.Ok()) {
    QMessageBox::critical(this, ToQt(r.Caption), ToQt(r.Message));
    if (r.Failed == ApplyStep::FileName || r.Failed == ApplyStep::Rename) eFileName_->setFocus();
    return false;
  }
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
  if (const std::string refusal = CheckTestFileName(FromNative(eFileName_->text()));
      !refusal.empty()) {
    QMessageBox::critical(this, ToQt(texts::kFillErrorCaption), ToQt(refusal));
    eFileName_->setFocus();
    return;
  }
  if (btnApply_->isEnabled() && !ApplyChanges()) return;
  accept();
}

}  // namespace orv
