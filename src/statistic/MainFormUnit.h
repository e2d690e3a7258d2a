#pragma once
// Statistic's main window: the list of recorded attempts, the log of the
// selected one, the picture of the results, and the commands to delete,
// clear, export and print.

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "settings/GlobalOptionsUnit.h"
#include "statistics/StatTable.h"
#include "statistics/StatisticUnit.h"

class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTableView;

namespace orv {

class TfExport;
class TfPrint;
class TfPrintProgress;
class TfProgress;
class TfrSummary;
class TStatListModel;

// What the window is made from: the options and the suite folder's files.
struct TStatisticSetup {
  TGlobalOptions Options;
  std::string SuiteFolder;  // with a trailing separator
  std::string OptionsFile;  // "ORVNet.cin"
};

TStatisticSetup LoadStatisticSetup();

// Whether the viewer may open the store: a missing one may (an empty store is
// made), one that is damaged or cannot be read is left as it is, never
// replaced, and `why` says so (for a message box).
bool StoreCanBeShown(const TStatisticSetup& setup, QString& why);

class TfMain : public QMainWindow {
  Q_OBJECT
 public:
  // `supervisor`: started with "-supervisor", deletions ask no password.
  TfMain(const TStatisticSetup& setup, bool supervisor, QWidget* parent = nullptr);
  ~TfMain() override;

  // The list filled from the store, sorted by the stored column.
  void FillList();

  // The commands, as their buttons run them.
  void btnDeleteClick();
  void btnClearClick();
  void btnExportClick(bool toText);
  void btnPrintClick();

  TStatTable& Table() { return table_; }
  const TGlobalOptions& Options() const { return setup_.Options; }
  QTableView* List() const { return lvStat_; }
  TfExport* ExportForm() const { return export_; }
  TfPrint* PrintForm() const { return print_; }
  TfrSummary* Summary() const { return summary_; }
  bool AdminAllowed() const { return admin_; }
  // The rows selected, in display order.
  std::vector<int> SelectedRows() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void HeaderClicked(int column);
  void SelectionChanged();
  void UpdateButtons();
  void UpdateSummary();
  bool AllowAdmin();
  QString AskFileName(bool toText);
  bool RunPrint(QPrinter& printer, bool table, const std::vector<int>& rows,
                const TStatFields& fields);
  TStatFields FieldsFromOptions(bool withLog) const;
  QString SecondCaption() const;

  TStatisticSetup setup_;
  TStatistic store_;
  TStatTable table_;
  std::array<std::string, kStatColumns> captions_;
  bool admin_ = false;
  bool saved_ = false;

  TStatListModel* model_;
  QTableView* lvStat_;
  QPlainTextEdit* mLog_;
  TfrSummary* summary_;
  QPushButton* btnPrint_;
  QPushButton* btnDelete_;
  QPushButton* btnExportTxt_;
  QPushButton* btnClear_;
  QPushButton* btnExportXls_;
  QPushButton* btnExit_;
  TfProgress* progress_;
  TfPrintProgress* printProgress_;
  TfExport* export_;
  TfPrint* print_;
};

}  // namespace orv
