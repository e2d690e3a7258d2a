#pragma once
// The Editor's main window: the list of installed tests with the information
// panel of the selected one, and every action on a test or on the suite.
// The list and the actions' work are the core's TEditorTestList; the window
// shows it and asks the user what the actions need.

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "editing/TestList.h"
#include "model/TestUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolBar;
class QToolButton;

namespace orv {

class TElidedLabel;
class TfNewTest;
class TfInputTestPass;
class TfPleaseWait;
class TTestListModel;

// What the window is made from.
struct TEditorSetup {
  TGlobalOptions Options;
  std::string SuiteFolder;  // with a trailing separator
  std::string OptionsFile;  // "ORVNet.cin"
  std::string KeeperFile;   // "kptank.bin"
};

// The options and files of the suite folder as a new Editor reads them.
TEditorSetup LoadEditorSetup();

class TfMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfMain(const TEditorSetup& setup, QWidget* parent = nullptr);
  ~TfMain() override;

  // What the window asks of the world, replaced by tests: a file chosen in a
  // dialog (empty: cancelled), and a program started.
  enum class FileDialog { Open, Save };
  using ChooseFileFn = std::function<QString(FileDialog kind, std::string_view title,
                                             std::string_view filter, const QString& suffix)>;
  using StartProgramFn =
      std::function<bool(const QString& program, const QStringList& args, const QString& folder)>;
  ChooseFileFn ChooseFile;
  StartProgramFn StartProgram;
  // The self-running tester packages are made of; empty: found beside the
  // Editor (tests name one).
  std::string TamarindTemplate;

  // Applies the window options, fills and sorts the list (done once when the
  // window is first shown).
  void Prepare();
  // Selects the entry of this test file; false when it is not listed.
  bool SelectFile(const std::string& fileName);

  // The actions, as their menu items run them.
  void actNewTestExecute();
  void actEditTestExecute();
  void actOpenTestExecute();
  void actSaveToExecute();
  void actDeleteTestExecute();
  void actImportTestExecute();
  void actExportExecute(bool toExcel);
  void actInputTestPassExecute();
  void actPropertiesExecute();
  // Makes a self-running package of the selected test.
  void actCreateTamarindExecute();
  void actSettingsExecute();
  void RunSuiteProgram(std::string_view name, const QStringList& args);
  void SetViewStyle(int style);
  void SortBy(int column);
  // A double click on an entry.
  void ListDoubleClicked(int row);

  // Writes the options changed since they were read (or last written),
  // merged into the file as it is now.
  bool SaveChangedOptions();

  // For tests and the program's start-up.
  TEditorTestList& List() { return list_; }
  TTestListModel* Model() const { return model_; }
  QAction* Action(const char* name) const;
  QToolButton* ExportButton() const { return btnExport_; }
  TfPleaseWait* Wait() const { return wait_; }
  QListView* IconView() const { return lvIcons_; }
  QTableView* TableView() const { return lvTable_; }
  QWidget* InfoPanel() const { return pnlInfo_; }
  QLabel* StatusPanel(int index) const { return status_[index]; }
  int SelectedRow() const;
  const TGlobalOptions& Options() const { return setup_.Options; }
  TPassesKeeper& Keeper() { return keeper_; }
  TZipTest& SharedTest() { return test_; }
  // Closing asks first unless this is false.
  bool AskBeforeClose = true;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QAction* MakeAction(const char* name, std::string_view text, const QKeySequence& key,
                      const QIcon& icon);
  void MakeActions();
  void MakeMenus();
  void MakeToolBars();
  void MakeViews();
  void MakeInfoPanel();
  void MakeStatusBar();
  void ApplyWindowOptions();
  void UpdateExportButton();
  void SelectionChanged();
  void UpdateInfoPanel();
  void UpdateCount();
  void UpdateSortMarks();
  void ShowContextMenu(const QPoint& globalPos);
  // Shows the outcome's message; selects its row.
  void Tell(const TListOutcome& outcome);
  void SelectRow(int row);
  QString AskFile(FileDialog kind, std::string_view title, std::string_view filter,
                  const QString& suffix, const QString& proposed = {});
  void OpenPage(const QString& address);

  TEditorSetup setup_;
  TGlobalOptions saved_;  // the options as last read or written
  TPassesKeeper keeper_;
  TZipTest test_;
  TEditorTestList list_;
  bool prepared_ = false;

  TTestListModel* model_;
  QStackedWidget* views_;
  QListView* lvIcons_;
  QTableView* lvTable_;
  QScrollArea* sbInfo_;
  QWidget* pnlInfo_;
  QLabel* lbHint_;
  QWidget* pnlTestInfo_;
  TElidedLabel* lbTitleValue_;
  TElidedLabel* lbFileValue_;
  QLabel* lbSizeValue_;
  QLabel* lbCommentValue_;
  QLabel* lbLink_;
  QLabel* status_[4];
  std::map<std::string, QAction*> actions_;
  QAction* viewStyles_[4];
  QAction* sortOrders_[3];
  QToolBar* tbMain_;
  QToolBar* tbService_;
  QToolBar* tbHelp_;
  QToolButton* btnExport_;
  QMenu* mnuExport_;
  QAction* actExportExcelItem_;
  QAction* actExportTextItem_;
  TfNewTest* newTest_;
  TfInputTestPass* inputPass_;
  TfPleaseWait* wait_;
};

}  // namespace orv
