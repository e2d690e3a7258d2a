/*
 * Builds the export and print dialogs from two shared pieces: the ten field check boxes, tied to
 * the options through kPrintOptions, and the choice between the whole statistics and the selected
 * records. Before each exec, Prepare resets the range to the whole, loads the check boxes from the
 * options and replaces the second box's caption. After Ask returns true, the caller reads
 * SelectedOnly, Table and Chosen and may write the choices back into the options. The two progress
 * windows show a 0 to 100 bar and dispatch events while the caller's loop runs.
 */
#include "statistic/StatDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "qtsupport/Help.h"
#include "statistic/StatisticTexts.h"

namespace orv {
namespace {

namespace texts = statistic_texts;

QString T(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Returns the button so that the caller can make it the default or connect its own click handler.
QPushButton* AddButton(QDialogButtonBox* box, const char* text, QDialogButtonBox::ButtonRole role,
                       const char* name) {
  QPushButton* b = box->addButton(T(text), role);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

TfrStatFields::TfrStatFields(const QString& title, QWidget* parent)
    : QWidget(parent), group_(new QGroupBox(title, this)) {
  auto* grid = new QVBoxLayout(group_);
  // Box i matches kPrintOptions[i], so box 9 is the log.
  for (int i = 0; i < 10; ++i) {
    boxes_[i] = new QCheckBox(T(texts::kFieldBoxes[i]), group_);
    boxes_[i]->setObjectName(QStringLiteral("cbxField%1").arg(i));
    grid->addWidget(boxes_[i]);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(group_);
}

void TfrStatFields::Load(const TGlobalOptions& options, const QString& secondCaption) {
  // Box 1's text is then overwritten, so its caption comes from the caller and not from
  // kFieldBoxes[1].
  for (int i = 0; i < 10; ++i) boxes_[i]->setChecked(options.*kPrintOptions[i]);
  boxes_[1]->setText(secondCaption);
}

void TfrStatFields::Store(TGlobalOptions& options) const {
  // A disabled box is stored with whatever state it holds, so a log choice made for one kind of
  // output survives another.
  for (int i = 0; i < 10; ++i) options.*kPrintOptions[i] = boxes_[i]->isChecked();
}

TfrStatRange::TfrStatRange(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* group = new QGroupBox(title, this);
  rbAll_ = new QRadioButton(T(texts::kWholeStatistic), group);
  rbSelected_ = new QRadioButton(T(texts::kSelectedRecords), group);
  rbAll_->setObjectName(QStringLiteral("rbAll"));
  rbSelected_->setObjectName(QStringLiteral("rbSelected"));
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(rbAll_);
  inner->addWidget(rbSelected_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(group);
  rbAll_->setChecked(true);
}

// Each preparation goes back to the whole statistics. With no selection the second button cannot
// be checked, so SelectedOnly stays false.
void TfrStatRange::Reset(bool hasSelection) {
  rbAll_->setChecked(true);
  rbSelected_->setEnabled(hasSelection);
}

bool TfrStatRange::SelectedOnly() const {
  return rbSelected_->isChecked();
}

TfExport::TfExport(QWidget* parent)
    : QDialog(parent),
      range_(new TfrStatRange(T(texts::kExportRange), this)),
      fields_(new TfrStatFields(T(texts::kExportFields), this)) {
  setObjectName(QStringLiteral("fExport"));
  setWindowTitle(T(texts::kExportCaption));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = AddButton(buttons, texts::kOk, QDialogButtonBox::AcceptRole, "btnOk");
  AddButton(buttons, texts::kCancel, QDialogButtonBox::RejectRole, "btnCancel");
  // Being the default, OK is what Enter presses.
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(range_);
  layout->addWidget(fields_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfExport::Prepare(bool toText, bool hasSelection, const QString& secondCaption,
                       const TGlobalOptions& options) {
  // The log goes only into a text file; for a spreadsheet its box keeps its
  // state but cannot be changed.
  fields_->Box(9)->setEnabled(toText);
  // Enabling is independent of the checked state, which Load sets next even on a disabled box.
  range_->Reset(hasSelection);
  fields_->Load(options, secondCaption);
}

bool TfExport::Ask(bool toText, bool hasSelection, const QString& secondCaption,
                   const TGlobalOptions& options) {
  Prepare(toText, hasSelection, secondCaption, options);
  return exec() == QDialog::Accepted;
}

void TfExport::keyPressEvent(QKeyEvent* event) {
  // F1 opens the help topic and goes no further. Other keys, Esc included, are handled by QDialog.
  if (event->key() == Qt::Key_F1) {
    ShowHelp(texts::kExportHelpTopic);
    return;
  }
  QDialog::keyPressEvent(event);
}

TfPrint::TfPrint(QWidget* parent)
    : QDialog(parent),
      rbTable_(new QRadioButton(T(texts::kAsTable))),
      rbList_(new QRadioButton(T(texts::kAsList))),
      fields_(new TfrStatFields(T(texts::kPrintFields), this)),
      range_(new TfrStatRange(T(texts::kPrintRange), this)) {
  setObjectName(QStringLiteral("fPrint"));
  setWindowTitle(T(texts::kPrintCaption));
  rbTable_->setObjectName(QStringLiteral("rbTable"));
  rbList_->setObjectName(QStringLiteral("rbList"));
  auto* type = new QGroupBox(T(texts::kPrintType), this);
  auto* typeLayout = new QVBoxLayout(type);
  typeLayout->addWidget(rbTable_);
  typeLayout->addWidget(rbList_);
  // Checking the list button unchecks the table button, so this one toggled connection sees either
  // change.
  connect(rbTable_, &QRadioButton::toggled, this, &TfPrint::TypeChanged);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* print =
      AddButton(buttons, texts::kPrintButton, QDialogButtonBox::AcceptRole, "btnPrintNow");
  QPushButton* preview =
      AddButton(buttons, texts::kPreviewButton, QDialogButtonBox::ActionRole, "btnPreview");
  QPushButton* pdf = AddButton(buttons, texts::kPdfButton, QDialogButtonBox::ActionRole, "btnPdf");
  AddButton(buttons, texts::kCancel, QDialogButtonBox::RejectRole, "btnCancel");
  print->setDefault(true);
  // The three output buttons end the dialog only through this lambda, so Chosen reports which of
  // them was pressed. Cancel leaves output_ at the value Prepare set.
  auto choose = [this](Output output) {
    output_ = output;
    accept();
  };
  connect(print, &QPushButton::clicked, this, [choose] { choose(Output::Printer); });
  connect(preview, &QPushButton::clicked, this, [choose] { choose(Output::Preview); });
  connect(pdf, &QPushButton::clicked, this, [choose] { choose(Output::Pdf); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(type);
  left->addWidget(range_);
  left->addStretch();
  columns->addLayout(left);
  columns->addWidget(fields_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfPrint::Prepare(bool hasSelection, const QString& secondCaption,
                      const TGlobalOptions& options) {
  range_->Reset(hasSelection);
  (options.PrintTableDefault ? rbTable_ : rbList_)->setChecked(true);
  fields_->Load(options, secondCaption);
  // Called directly because setChecked emits nothing when the button was already checked from the
  // last time.
  TypeChanged();
  // Reset on every preparation, so an earlier Preview or Pdf choice is not carried over.
  output_ = Output::Printer;
}

bool TfPrint::Ask(bool hasSelection, const QString& secondCaption, const TGlobalOptions& options) {
  Prepare(hasSelection, secondCaption, options);
  return exec() == QDialog::Accepted;
}

bool TfPrint::Table() const {
  return rbTable_->isChecked();
}

void TfPrint::StoreChoices(TGlobalOptions& options) const {
  // Only the type and the fields are stored; the range is chosen anew each time.
  options.PrintTableDefault = Table();
  fields_->Store(options);
}

void TfPrint::TypeChanged() {
  // The table has no place for the log.
  fields_->Box(9)->setEnabled(!Table());
}

void TfPrint::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelp(texts::kPrintHelpTopic);
    return;
  }
  QDialog::keyPressEvent(event);
}

TfProgress::TfProgress(QWidget* parent) : QDialog(parent), bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("fProgress"));
  setWindowTitle(T(texts::kProgressCaption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* label = new QLabel(T(texts::kPleaseWait), this);
  label->setObjectName(QStringLiteral("lbWait"));
  bar_->setObjectName(QStringLiteral("pbProgress"));
  bar_->setRange(0, 100);
  bar_->setMinimumWidth(320);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(bar_);
}

void TfProgress::Step(int percent) {
  bar_->setValue(percent);
  // The window appears on the first step. User input is excluded, so only repaints and other
  // events run while the work goes on.
  if (!isVisible()) show();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TfPrintProgress::TfPrintProgress(QWidget* parent) : QDialog(parent), bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("fPrintProgress"));
  setWindowTitle(T(texts::kPrintProgressCaption));
  setWindowModality(Qt::ApplicationModal);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  bar_->setObjectName(QStringLiteral("pbProgress"));
  bar_->setRange(0, 100);
  bar_->setMinimumWidth(320);
  auto* abort = new QPushButton(T(texts::kAbortPrint), this);
  abort->setObjectName(QStringLiteral("btnAbort"));
  // The flag stays set until Start clears it.
  connect(abort, &QPushButton::clicked, this, [this] { aborted_ = true; });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar_);
  layout->addWidget(abort, 0, Qt::AlignHCenter);
}

// Must be called before each print; otherwise an abort pressed during the previous print would
// make the first Step return false.
void TfPrintProgress::Start() {
  aborted_ = false;
  bar_->setValue(0);
  show();
}

bool TfPrintProgress::Step(int percent) {
  bar_->setValue(percent);
  // Only "Прервать" may be pressed meanwhile: the window is modal to the
  // viewer, and events go on being dispatched so that the press arrives.
  QApplication::processEvents();
  return !aborted_;
}

}  // namespace orv
