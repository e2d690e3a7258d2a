/*
 * Main window of the statistics viewer: it lists the statistic store's rows in a table through
 * TStatListModel, shows the single selected row's log and a summary, and offers print, delete,
 * export and clear. The constructor builds the widgets and ends with FillList, which loads the
 * table and restores the stored sort. Each selection change updates the log, then the buttons,
 * then the summary. Delete and clear first ask for confirmation and then for admin rights. Export
 * and print work on a copy of the options and copy the dialog choices back only when the job was
 * not abandoned on failure. The viewer's options section is saved on close.
 */
#include "statistic/MainFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "exchange/StatWorkbook.h"
#include "facets/FacetsApi.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "settings/SuiteFolder.h"
#include "statistic/StatDialogs.h"
#include "statistic/StatListModel.h"
#include "statistic/StatPrint.h"
#include "statistic/StatisticTexts.h"
#include "statistic/SummaryWidget.h"
#include "statistics/StatExport.h"
#include "statistics/StatSpool.h"

namespace orv {
namespace {

namespace texts = statistic_texts;

// The statistic texts are UTF-8 string constants.
QString T(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Cancel is the default button, so pressing Enter does not confirm a destructive action. Only Ok
// gives true.
bool AskOkCancel(QWidget* parent, const char* text) {
  QMessageBox box(QMessageBox::Warning, T(texts::kAttention), T(text),
                  QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

// SuiteFolder creates the folder when it is missing, before the options file in it is read.
TStatisticSetup LoadStatisticSetup() {
  TStatisticSetup setup;
  setup.SuiteFolder = SuiteFolder();
  setup.OptionsFile = SuiteFile(kOptionsFileName);
  LoadOptions(setup.Options, setup.OptionsFile);
  return setup;
}

// A missing store counts as showable, as an empty list. Any other state that is not Ok fills `why`
// with the store's path and gives false; `why` is left untouched on true.
bool StoreCanBeShown(const TStatisticSetup& setup, QString& why) {
  const std::string path = StatisticStorePath(setup.Options, setup.SuiteFolder);
  const StoreState state = StatisticStoreState(path);
  if (state == StoreState::Ok || state == StoreState::Missing) return true;
  why = T(texts::kStoreUnreadable).arg(QString::fromStdString(path));
  return false;
}

// table_ is built over store_, so store_ has to be declared before table_ among the members, since
// members are initialized in declaration order.
TfMain::TfMain(const TStatisticSetup& setup, bool supervisor, QWidget* parent)
    : QMainWindow(parent),
      setup_(setup),
      store_(StatisticStorePath(setup.Options, setup.SuiteFolder)),
      table_(store_),
      captions_(StatColumnCaptions(setup.Options.LogoAdditionField)),
      admin_(supervisor) {
  setObjectName(QStringLiteral("fMain"));
  setWindowTitle(T(texts::kMainCaption));
  // The temp folder, ProgID and spool file are set on the store before FillList loads it at the
  // end of the constructor.
  store_.SetTempFolder(IncludeBackslash(setup_.Options.TmpDir) + "STAT" + kPathSeparator);
  store_.ProgID = ReadProgID(setup_.OptionsFile);
  store_.SpoolFile = setup_.SuiteFolder + std::string(kStatisticSpoolName);

  progress_ = new TfProgress(this);
  printProgress_ = new TfPrintProgress(this);
  export_ = new TfExport(this);
  print_ = new TfPrint(this);

  model_ = new TStatListModel(table_, captions_, this);
  lvStat_ = new QTableView(this);
  lvStat_->setObjectName(QStringLiteral("lvStat"));
  lvStat_->setModel(model_);
  lvStat_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvStat_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvStat_->setShowGrid(true);
  lvStat_->setWordWrap(false);
  lvStat_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvStat_->verticalHeader()->hide();
  // Each row is the font's height plus 8 pixels.
  lvStat_->verticalHeader()->setDefaultSectionSize(lvStat_->fontMetrics().height() + 8);
  lvStat_->horizontalHeader()->setSectionsClickable(true);
  lvStat_->horizontalHeader()->setSortIndicatorShown(true);
  lvStat_->horizontalHeader()->setHighlightSections(false);
  // The list's design widths, widened where this font's caption needs more.
  lvStat_->horizontalHeader()->setTextElideMode(Qt::ElideRight);
  // The width is the larger of the design width and the header's hint, with the hint capped at
  // 320. A design width of 80 with a hint of 140 gives 140; with a hint of 500 it gives 320.
  for (int c = 0; c < kStatColumns; ++c)
    lvStat_->setColumnWidth(
        c, std::max(kStatColumnWidths[c],
                    std::min(320, lvStat_->horizontalHeader()->sectionSizeHint(c))));
  connect(lvStat_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfMain::HeaderClicked);
  connect(lvStat_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfMain::SelectionChanged);
  // A move of the current row changes the summary only when it covers one test, because only then
  // does UpdateSummary pick the test from the current row.
  connect(lvStat_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (summary_->OneTest()) UpdateSummary();
  });

  summary_ = new TfrSummary(this);
  summary_->setMinimumWidth(260);
  // Switching between one test and all tests recomputes the summary.
  connect(summary_, &TfrSummary::ScopeChanged, this, &TfMain::UpdateSummary);

  auto* logBox = new QGroupBox(T(texts::kLogTitle), this);
  logBox->setObjectName(QStringLiteral("gbLog"));
  mLog_ = new QPlainTextEdit(logBox);
  mLog_->setObjectName(QStringLiteral("mLog"));
  mLog_->setReadOnly(true);
  auto* logLayout = new QVBoxLayout(logBox);
  logLayout->addWidget(mLog_);

  auto makeButton = [this](const char* text, const char* name) {
    auto* b = new QPushButton(T(text), this);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(150);
    return b;
  };
  btnPrint_ = makeButton(texts::kPrint, "btnPrint");
  btnDelete_ = makeButton(texts::kDelete, "btnDelete");
  btnExportTxt_ = makeButton(texts::kExportText, "btnExportTxt");
  btnClear_ = makeButton(texts::kClearAll, "btnClear");
  btnExportXls_ = makeButton(texts::kExportBook, "btnExportXls");
  btnExit_ = makeButton(texts::kExit, "btnExit");
  connect(btnPrint_, &QPushButton::clicked, this, &TfMain::btnPrintClick);
  connect(btnDelete_, &QPushButton::clicked, this, &TfMain::btnDeleteClick);
  connect(btnExportTxt_, &QPushButton::clicked, this, [this] { btnExportClick(true); });
  connect(btnClear_, &QPushButton::clicked, this, &TfMain::btnClearClick);
  connect(btnExportXls_, &QPushButton::clicked, this, [this] { btnExportClick(false); });
  // Exit, like Escape below, goes through close(), so closeEvent saves the options.
  connect(btnExit_, &QPushButton::clicked, this, &QWidget::close);
  auto* buttons = new QGridLayout;
  buttons->addWidget(btnPrint_, 0, 0);
  buttons->addWidget(btnDelete_, 0, 1);
  buttons->addWidget(btnExportTxt_, 1, 0);
  buttons->addWidget(btnClear_, 1, 1);
  buttons->addWidget(btnExportXls_, 2, 0);
  buttons->addWidget(btnExit_, 2, 1);
  // The empty fourth row takes the spare height, keeping the buttons at the top.
  buttons->setRowStretch(3, 1);

  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->addWidget(logBox, 1);
  bottomLayout->addLayout(buttons);

  auto* top = new QSplitter(Qt::Horizontal, this);
  top->addWidget(lvStat_);
  top->addWidget(summary_);
  top->setStretchFactor(0, 1);
  top->setStretchFactor(1, 0);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(top);
  split->addWidget(bottom);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);

  QMenu* help = menuBar()->addMenu(T(texts::kHelpMenu));
  QAction* actHelp = help->addAction(T(texts::kHelpItem));
  actHelp->setObjectName(QStringLiteral("actHelp"));
  actHelp->setShortcut(Qt::Key_F1);
  connect(actHelp, &QAction::triggered, this, [] { ShowHelp(texts::kHelpTopic); });
  QAction* actAbout = help->addAction(T(texts::kAboutItem));
  actAbout->setObjectName(QStringLiteral("actAbout"));
  connect(actAbout, &QAction::triggered, this,
          [] { ShowAbout(Utf8ToCp1251(texts::kAppTitle).c_str()); });

  // The key works only while the Delete button is enabled, that is, while some row is selected.
  auto* keyDelete = new QShortcut(QKeySequence(Qt::Key_Delete), this);
  connect(keyDelete, &QShortcut::activated, this, [this] {
    if (btnDelete_->isEnabled()) btnDeleteClick();
  });
  auto* keyEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(keyEscape, &QShortcut::activated, this, &QWidget::close);

  resize(1024, 700);
  // Runs last because it uses the model, the table view, the progress form, the summary and the
  // buttons made above.
  FillList();
}

TfMain::~TfMain() = default;

// A failed load reports the store's file name and the table's last error, but the list still gets
// its sort, log text and button states.
void TfMain::FillList() {
  bool loaded = model_->Change(
      [this] { return table_.Load([this](int percent) { progress_->Step(percent); }); });
  progress_->hide();
  if (!loaded)
    QMessageBox::critical(
        this, T(texts::kError),
        T(texts::kStoreUnreadable).arg(QString::fromStdString(store_.FileName())) +
            QStringLiteral("\n") + QString::fromStdString(table_.LastError()));
  // As a click on the stored column's header; a stored column outside the
  // list reads as the first.
  int column = setup_.Options.SortColIndexSt;
  // For example, a stored -1 becomes 0.
  if (column < 0 || column >= kStatColumns) column = 0;
  HeaderClicked(column);
  SelectionChanged();
}

void TfMain::HeaderClicked(int column) {
  model_->ClickColumn(column);
  // The resulting sort column is written back into the options, so closeEvent saves it.
  setup_.Options.SortColIndexSt = model_->SortColumn();
  lvStat_->horizontalHeader()->setSortIndicator(
      model_->SortColumn(), model_->SortIncreasing() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Whole selected rows only, sorted ascending, so front() is the topmost selected row whatever
// order they were picked in.
std::vector<int> TfMain::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : lvStat_->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TfMain::SelectionChanged() {
  const std::vector<int> rows = SelectedRows();
  // The log is shown only for exactly one selected row. Its CRLF line ends become LF for the text
  // box.
  if (rows.size() == 1) {
    std::string log;
    table_.ReadLog(rows.front(), log);
    QString text = ToQt(log);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mLog_->setPlainText(text);
  } else {
    mLog_->setPlainText(T(texts::kSelectOne));
  }
  UpdateButtons();
  if (summary_->OneTest()) UpdateSummary();
}

// Printing, clearing and exporting need any row in the table; deleting needs a selection.
void TfMain::UpdateButtons() {
  const bool any = table_.RowCount() > 0;
  btnDelete_->setEnabled(!SelectedRows().empty());
  btnPrint_->setEnabled(any);
  btnClear_->setEnabled(any);
  btnExportTxt_->setEnabled(any);
  btnExportXls_->setEnabled(any);
  UpdateSummary();
}

// The summary always covers all rows. In one-test mode `test` narrows it to one test; otherwise it
// stays empty. Cells[2] is the row's test value.
void TfMain::UpdateSummary() {
  std::vector<int> rows(static_cast<std::size_t>(table_.RowCount()));
  for (int r = 0; r < table_.RowCount(); ++r) rows[static_cast<std::size_t>(r)] = r;
  std::optional<std::string> test;
  if (summary_->OneTest()) {
    // The test of the current row when it is selected, else of the first selected one.
    const QModelIndex current = lvStat_->currentIndex();
    const std::vector<int> selected = SelectedRows();
    if (current.isValid() && lvStat_->selectionModel()->isRowSelected(current.row()))
      test = table_.Row(current.row()).Cells[2];
    else if (!selected.empty())
      test = table_.Row(selected.front()).Cells[2];
  }
  summary_->SetSummary(Summarize(table_, rows, test));
}

bool TfMain::AllowAdmin() {
  if (admin_) return true;
  // Once EnterPass succeeds, or the window was opened for a supervisor, admin_ stays true, so
  // later deletes and clears do not ask again.
  const TShortString password = MakeShortString(setup_.Options.Unlock);
  admin_ = EnterPass(&password);
  return admin_;
}

void TfMain::btnDeleteClick() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // The confirmation comes before the password, so answering Cancel never asks for the password.
  if (!AskOkCancel(this, texts::kAskDelete) || !AllowAdmin()) return;
  if (!model_->Change([&] { return table_.DeleteRows(rows); }))
    QMessageBox::critical(this, T(texts::kError),
                          T(texts::kDeleteFailed).arg(QString::fromStdString(table_.LastError())));
  // The selection and buttons are refreshed also after a failed delete.
  SelectionChanged();
}

void TfMain::btnClearClick() {
  if (!AskOkCancel(this, texts::kAskClear) || !AllowAdmin()) return;
  if (!model_->Change([&] { return table_.Clear(); }))
    QMessageBox::critical(this, T(texts::kError),
                          T(texts::kClearFailed).arg(QString::fromStdString(table_.LastError())));
  SelectionChanged();
}

QString TfMain::SecondCaption() const {
  return ToQt(setup_.Options.LogoAdditionField);
}

// Each column's choice is read through the member pointer kPrintOptions[c]. The log is included
// only when withLog and PrintLogOfTest are both true.
TStatFields TfMain::FieldsFromOptions(bool withLog) const {
  TStatFields fields;
  for (int c = 0; c < kStatColumns; ++c) fields.Columns[c] = setup_.Options.*kPrintOptions[c];
  fields.Log = withLog && setup_.Options.PrintLogOfTest;
  return fields;
}

// Returns an empty string when the dialog is cancelled or returns no file. The default suffix is
// added by Qt to a name typed without one.
QString TfMain::AskFileName(bool toText) {
  QFileDialog dialog(this, T(texts::kSaveTitle));
  dialog.setObjectName(QStringLiteral("dlgSave"));
  // Qt's own dialog everywhere: it asks before a file is replaced.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(T(toText ? texts::kTextFilter : texts::kBookFilter));
  dialog.setDefaultSuffix(QString::fromUtf8(toText ? texts::kTextExt : texts::kBookExt));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void TfMain::btnExportClick(bool toText) {
  const std::vector<int> selected = SelectedRows();
  if (!export_->Ask(toText, !selected.empty(), SecondCaption(), setup_.Options)) return;
  TGlobalOptions chosen = setup_.Options;
  export_->StoreFields(chosen);
  const QString file = AskFileName(toText);
  if (!file.isEmpty()) {
    std::vector<int> rows;
    // Selected-only takes the selected rows in ascending order; otherwise every row index from 0
    // to RowCount-1 is used.
    if (export_->SelectedOnly()) {
      rows = selected;
    } else {
      rows.resize(static_cast<std::size_t>(table_.RowCount()));
      for (int r = 0; r < table_.RowCount(); ++r) rows[static_cast<std::size_t>(r)] = r;
    }
    TStatFields fields;
    for (int c = 0; c < kStatColumns; ++c) fields.Columns[c] = chosen.*kPrintOptions[c];
    fields.Log = toText && chosen.PrintLogOfTest;
    std::string error;
    const auto step = [this](int percent) { progress_->Step(percent); };
    const std::filesystem::path path(file.toStdString());
    const bool done = toText
                          ? ExportStatText(path, table_, rows, fields, captions_, error, step)
                          : ExportStatWorkbook(path, table_, rows, fields, captions_, error, step);
    progress_->hide();
    if (!done) {
      const QString why = QString::fromStdString(error);
      QMessageBox::critical(this, T(texts::kError),
                            toText
                                ? T(texts::kTextNotSaved).arg(file, why)
                                : T(texts::kBookNotSaved).arg(file) + QStringLiteral("\n") + why);
      // A text file that could not be written keeps the choices as they were.
      if (toText) return;
    } else {
      QMessageBox::information(this, T(texts::kInformation), T(texts::kExportDone));
    }
  }
  // Also reached when the file dialog was cancelled or the workbook could not be written, so the
  // dialog's choices are kept in those cases.
  export_->StoreFields(setup_.Options);
}

// Any result other than Failed counts as done. Only Failed shows the printer error.
bool TfMain::RunPrint(QPrinter& printer, bool table, const std::vector<int>& rows,
                      const TStatFields& fields) {
  TStatPrintJob job = MakeStatPrintJob(table_, rows, fields, captions_);
  job.Progress = [this](int percent) { return printProgress_->Step(percent); };
  printProgress_->Start();
  const TStatPrintResult result =
      table ? PrintStatTable(printer, job) : PrintStatList(printer, job);
  printProgress_->hide();
  if (result != TStatPrintResult::Failed) return true;
  QMessageBox::critical(this, T(texts::kError), T(texts::kPrinterFailed));
  return false;
}

void TfMain::btnPrintClick() {
  const std::vector<int> selected = SelectedRows();
  if (!print_->Ask(!selected.empty(), SecondCaption(), setup_.Options)) return;
  TGlobalOptions chosen = setup_.Options;
  print_->StoreChoices(chosen);
  const bool table = print_->Table();
  std::vector<int> rows;
  if (print_->SelectedOnly()) {
    rows = selected;
  } else {
    rows.resize(static_cast<std::size_t>(table_.RowCount()));
    for (int r = 0; r < table_.RowCount(); ++r) rows[static_cast<std::size_t>(r)] = r;
  }
  TStatFields fields;
  for (int c = 0; c < kStatColumns; ++c) fields.Columns[c] = chosen.*kPrintOptions[c];
  // The table has no place for the log, whatever its box says.
  fields.Log = !table && chosen.PrintLogOfTest;

  switch (print_->Chosen()) {
    case TfPrint::Output::Printer: {
      QPrinter printer(QPrinter::HighResolution);
      printer.setPageOrientation(table ? QPageLayout::Landscape : QPageLayout::Portrait);
      QPrintDialog dialog(&printer, this);
      dialog.setObjectName(QStringLiteral("dlgPrinter"));
      // A printer that cannot be opened keeps the choices as they were.
      if (dialog.exec() != QDialog::Accepted || !RunPrint(printer, table, rows, fields)) return;
      break;
    }
    case TfPrint::Output::Preview: {
      QPrinter printer(QPrinter::HighResolution);
      printer.setPageOrientation(table ? QPageLayout::Landscape : QPageLayout::Portrait);
      QPrintPreviewDialog dialog(&printer, this);
      dialog.setObjectName(QStringLiteral("dlgPreview"));
      // The preview repaints through RunPrint whenever it asks. The lambda captures rows and
      // fields by reference, which stays valid because exec() runs inside this scope.
      connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
              [&](QPrinter* p) { RunPrint(*p, table, rows, fields); });
      dialog.exec();
      break;
    }
    case TfPrint::Output::Pdf: {
      QFileDialog dialog(this, T(texts::kPdfTitle));
      dialog.setObjectName(QStringLiteral("dlgSavePdf"));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setNameFilter(T(texts::kPdfFilter));
      dialog.setDefaultSuffix(QString::fromUtf8(texts::kPdfExt));
      // Cancelling the file dialog returns without storing the choices.
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
      TStatPrintJob job = MakeStatPrintJob(table_, rows, fields, captions_);
      job.Progress = [this](int percent) { return printProgress_->Step(percent); };
      printProgress_->Start();
      QString error;
      const TStatPrintResult result =
          PrintStatPdf(dialog.selectedFiles().front(), table, job, error);
      printProgress_->hide();
      if (result == TStatPrintResult::Failed) {
        QMessageBox::critical(this, T(texts::kError), T(texts::kPrintFailed).arg(error));
        return;
      }
      break;
    }
  }
  // Reached after a print, any preview, or a PDF that was written; these store the dialog's
  // choices into the options.
  print_->StoreChoices(setup_.Options);
}

void TfMain::closeEvent(QCloseEvent* event) {
  // Only the viewer's own options, merged into the file as it is now: what
  // the Editor saved meanwhile stays.
  if (!saved_) saved_ = SaveOptionsSection(setup_.Options, setup_.OptionsFile, StatisticSection());
  QMainWindow::closeEvent(event);
}

void TfMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Each time the window becomes active while in normal size, it is maximized again, so a restored
  // size does not last.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isMaximized() &&
      !isMinimized())
    showMaximized();
}

}  // namespace orv
