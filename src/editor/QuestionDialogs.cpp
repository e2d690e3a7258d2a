/*
 * Implements the question editor's two small dialogs, each built once and reused through Run.
 * TfSinonims splits an answer text into one table row per synonym and adds spare blank rows. A
 * handler keeps a blank row at the bottom as the user types, and on OK every row is joined back
 * into the text. TfNewQuestion::Run clears the text and offers a 1-based insertion position. It
 * writes the "edit now" box back to the caller, who then reads Text() and Position(). F1 opens
 * each dialog's help topic, and TfSinonims also takes Return as OK.
 */
#include "editor/QuestionDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editing/QuestionEditor.h"
#include "editor/QuestionEditTexts.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace et = question_edit_texts;

namespace {

// Empty rows below the synonyms, for more; typing into the last one adds
// another, so there is always room.
constexpr int kSpareRows = 10;

}  // namespace

TfSinonims::TfSinonims(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fSinonims"));
  setWindowTitle(ToQt(et::kSinonimsCaption));
  sgSinonims_ = new QTableWidget(0, 1, this);
  sgSinonims_->setObjectName(QStringLiteral("sgSinonims"));
  sgSinonims_->horizontalHeader()->hide();
  sgSinonims_->horizontalHeader()->setStretchLastSection(true);
  // Any edit trigger, so typing into a cell starts editing without a double click.
  sgSinonims_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  sgSinonims_->setSelectionMode(QAbstractItemView::SingleSelection);
  // When the bottom row gets non-empty text, one more row is appended, so the grid never runs out
  // of blank rows. For example, 2 synonyms plus 10 spares give 12 rows, and typing into row 12
  // makes 13. Rows emptied later are not removed.
  connect(sgSinonims_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->row() == sgSinonims_->rowCount() - 1 && !item->text().isEmpty())
      sgSinonims_->insertRow(sgSinonims_->rowCount());
  });

  auto* btnOk = new QPushButton(ToQt(et::kSinonimsOk), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  // Auto-default is off on all three buttons, so Return is not taken by whichever button has
  // focus; keyPressEvent decides what it does.
  btnOk->setAutoDefault(false);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* btnCancel = new QPushButton(ToQt(et::kSinonimsCancel), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* btnHelp = new QPushButton(ToQt(et::kHelp), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  btnHelp->setAutoDefault(false);
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelp("tpEditorSinonims"); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sgSinonims_, 1);
  layout->addLayout(buttons);
  resize(420, 380);
}

bool TfSinonims::Run(std::string& text) {
  const std::vector<std::string> rows = SplitSynonyms(text);
  // Signals stay blocked while the grid is refilled, so the itemChanged handler does not add rows
  // for the cells being set.
  sgSinonims_->blockSignals(true);
  sgSinonims_->clearContents();
  // An empty text gives no filled rows, whatever SplitSynonyms returns for it. A text holding
  // three synonyms gives 3 + kSpareRows = 13 rows.
  const int filled = text.empty() ? 0 : static_cast<int>(rows.size());
  sgSinonims_->setRowCount(filled + kSpareRows);
  // Every row gets an item, blank ones included. Rows appended later by the handler get no item
  // until the table creates one, which is why the read-back loop checks for null.
  for (int i = 0; i < sgSinonims_->rowCount(); ++i)
    sgSinonims_->setItem(
        i, 0,
        new QTableWidgetItem(i < filled ? ToQt(rows[static_cast<std::size_t>(i)]) : QString()));
  sgSinonims_->blockSignals(false);
  sgSinonims_->setCurrentCell(0, 0);
  sgSinonims_->setFocus();
  // On Cancel, `text` is left exactly as it came in.
  if (exec() != QDialog::Accepted) return false;
  // A cell still being typed into counts: leaving it commits it.
  sgSinonims_->setCurrentIndex(QModelIndex());
  std::vector<std::string> typed;
  for (int i = 0; i < sgSinonims_->rowCount(); ++i) {
    const QTableWidgetItem* item = sgSinonims_->item(i, 0);
    // Blank rows are collected too; what JoinSynonyms keeps of them is up to it.
    if (item) typed.push_back(FromQt(item->text()));
  }
  text = JoinSynonyms(typed);
  return true;
}

// Return and Enter take the same path as the OK button, so Run reads the grid back.
void TfSinonims::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: accept(); return;
    case Qt::Key_F1: ShowHelp("tpEditorSinonims"); return;
    default: QDialog::keyPressEvent(event);
  }
}

TfNewQuestion::TfNewQuestion(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fNewQuestion"));
  setWindowTitle(ToQt(et::kNewQuestionCaption));
  auto* lbText = new QLabel(ToQt(et::kQuestionText), this);
  lbText->setObjectName(QStringLiteral("lbText"));
  mText_ = new QPlainTextEdit(this);
  mText_->setObjectName(QStringLiteral("mText"));
  mText_->setTabChangesFocus(true);
  auto* lbPosition = new QLabel(ToQt(et::kPosition), this);
  lbPosition->setObjectName(QStringLiteral("lbPosition"));
  ePosition_ = new QSpinBox(this);
  ePosition_->setObjectName(QStringLiteral("ePosition"));
  lbPosition->setBuddy(ePosition_);
  cbxEditNow_ = new QCheckBox(ToQt(et::kEditNow), this);
  cbxEditNow_->setObjectName(QStringLiteral("cbxEditNow"));
  auto* btnOk = new QPushButton(ToQt(et::kOk), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* btnCancel = new QPushButton(ToQt(et::kCancel), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* position = new QHBoxLayout;
  position->addWidget(lbPosition);
  position->addWidget(ePosition_);
  position->addSpacing(16);
  position->addWidget(cbxEditNow_);
  position->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbText);
  layout->addWidget(mText_, 1);
  layout->addLayout(position);
  layout->addLayout(buttons);
  resize(520, 300);
}

bool TfNewQuestion::Run(int count, bool& editNow) {
  mText_->clear();
  // The range is shown 1-based and Position() subtracts 1. With count 5, the range is 1..6 and the
  // default is 6, so Position() gives 5 and the question goes at the end.
  ePosition_->setRange(1, count + 1);
  ePosition_->setValue(count + 1);
  cbxEditNow_->setChecked(editNow);
  mText_->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  // `editNow` is written back even when the dialog is cancelled.
  editNow = cbxEditNow_->isChecked();
  return ok;
}

std::string TfNewQuestion::Text() const {
  // Lines as the question file keeps them: CR LF.
  return FromQt(mText_->toPlainText().replace(u'\n', QStringLiteral("\r\n")));
}

int TfNewQuestion::Position() const {
  return ePosition_->value() - 1;
}

// Only F1 is handled here. Other keys get QDialog's handling, where btnOk is the default button.
void TfNewQuestion::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelp("tpEditorEditTest");
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace orv
