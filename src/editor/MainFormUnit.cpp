/*
 * The editor's main window loads the suite setup, shows the test list through a model in four view
 * styles, and runs the file, password, export, import, package and settings commands against that
 * list. Commands read the selected row from the selection model that the icon and table views
 * share. They change the list inside model_->Change or model_->Reset so the views rebuild, then
 * hand the outcome to Tell, which reselects a row and reports. Window options live in
 * setup_.Options; saved_ keeps the last written copy, so only changes are saved, both in settings
 * and on close. The list is first filled in Prepare, on the first show.
 */
#include "editor/MainFormUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "editing/NewTest.h"
#include "editing/Package.h"
#include "editing/SuitePrograms.h"
#include "editing/TestListTexts.h"
#include "editor/AddQuestFromTest.h"
#include "editor/EditorTexts.h"
#include "editor/InputTestPassFormUnit.h"
#include "editor/NewTestFormUnit.h"
#include "editor/PackageTexts.h"
#include "editor/PleaseWaitFormUnit.h"
#include "editor/QuestionEditFormUnit.h"
#include "editor/TestDialogs.h"
#include "editor/TestListModel.h"
#include "exchange/Exchange.h"
#include "facets/FacetsApi.h"
#include "kestrel/DemoTest.h"
#include "model/TestToolsUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/ElidedLabel.h"
#include "qtsupport/Help.h"
#include "qtsupport/ModuleInfo.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "settings/SuiteFolder.h"

namespace orv {

namespace wt = editor_window_texts;
namespace fs = std::filesystem;

namespace {

// Lower bound of the main window's size in pixels, set in the constructor.
constexpr int kMinWidth = 747;
constexpr int kMinHeight = 541;

// Converts the text to the short-string form ShowLogoHint takes and passes its address; the local
// string lives only during the call.
void LogoHint(std::string_view text) {
  const TShortString hint = MakeShortString(text);
  ShowLogoHint(&hint);
}

// Asks ThemeIcon for the named icons, with the current style's standard icon as the fallback.
QIcon Icon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback) {
  return ThemeIcon(names, QApplication::style()->standardIcon(fallback));
}

// "description|patterns|..." as Qt's name filters.
QStringList NameFilters(std::string_view filter) {
  // Parts are read two at a time, and a trailing description with no pattern part is dropped. For
  // "Tests (*.a; *.b)|*.a;*.b" the result is "Tests (*.a *.b)": semicolons become spaces, and the
  // description is cut before its own bracket.
  const QStringList parts = ToQt(filter).split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    QString description = parts[i];
    const qsizetype open = description.indexOf(u'(');
    // Only a bracket after the first character cuts; a description that starts with '(' or has
    // none is kept whole.
    if (open > 0) description = description.left(open).trimmed();
    filters << description + QStringLiteral(" (") + patterns + u')';
  }
  return filters;
}

// Information and Warning map directly; every other severity shows as Critical.
QMessageBox::Icon BoxIcon(TListOutcome::Icon icon) {
  switch (icon) {
    case TListOutcome::Information: return QMessageBox::Information;
    case TListOutcome::Warning: return QMessageBox::Warning;
    default: return QMessageBox::Critical;
  }
}

// A report of the exchange forms in a window of its own: a text field with
// one line per remark.
void ShowReport(QWidget* parent, std::string_view heading,
                const exchange::TExchangeReport& report) {
  // Built on the stack and run with exec, so the box is modal and is destroyed on return, together
  // with its child widgets.
  QDialog box(parent);
  box.setObjectName(QStringLiteral("fReport"));
  box.setWindowTitle(ToQt(wt::kReportCaption));
  auto* label = new QLabel(ToQt(heading), &box);
  label->setWordWrap(true);
  auto* lines = new QPlainTextEdit(&box);
  lines->setObjectName(QStringLiteral("mReport"));
  lines->setReadOnly(true);
  lines->setPlainText(ToQt(report.Text()));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQt(wt::kOk));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(label);
  layout->addWidget(lines);
  layout->addWidget(buttons);
  box.resize(560, 320);
  box.exec();
}

}  // namespace

// Options are loaded before the demo test is placed, since placing it needs the test and temporary
// folders they name.
TEditorSetup LoadEditorSetup() {
  TEditorSetup setup;
  setup.SuiteFolder = SuiteFolder();
  setup.OptionsFile = SuiteFile(kOptionsFileName);
  setup.KeeperFile = SuiteFile(kKeeperFileName);
  LoadOptions(setup.Options, setup.OptionsFile);
  // A new user finds the demo test in the list, as in Kestrel.
  PlaceDemoTestOnce(setup.OptionsFile, setup.Options.TestDir, setup.Options.TmpDir);
  return setup;
}

// saved_ starts as the options as loaded, so SaveChangedOptions later writes only what differs
// from them. The passes keeper is opened writable on its own file, with the options file given as
// well.
TfMain::TfMain(const TEditorSetup& setup, QWidget* parent)
    : QMainWindow(parent),
      setup_(setup),
      saved_(setup.Options),
      keeper_(setup.KeeperFile, TPassesKeeper::Writable, setup.OptionsFile),
      list_(setup_.Options, keeper_, test_) {
  setObjectName(QStringLiteral("fMain"));
  setWindowTitle(ToQt(wt::kMainCaption));
  setMinimumSize(kMinWidth, kMinHeight);
  LogoHint(wt::kLogoOptions);

  // The wait window must exist before test_ gets a progress callback that shows it.
  wait_ = new TfPleaseWait(this);
  test_.SetTempBase(setup_.Options.TmpDir);
  test_.OnProgress = [this](int percent) { wait_->Show(wt::kWaitFormat, percent); };
  test_.SetPackLevel(setup_.Options.DefPackLevel);
  test_.ShowDisabled = true;
  test_.CleanTempOnRead = true;
  list_.EnsureTestFolder();  // a failure is told when a test is to be made there

  // The default way of starting another program: detached, in the given working folder.
  // StartProgram can be replaced before any command uses it.
  StartProgram = [](const QString& program, const QStringList& args, const QString& folder) {
    return QProcess::startDetached(program, args, folder);
  };

  // The model must exist before MakeViews attaches it. Actions come first because the menus, tool
  // bars and SelectionChanged look them up by name. The status labels are made by MakeStatusBar
  // before the first model reset in Prepare, whose handler calls UpdateCount.
  newTest_ = new TfNewTest(this);
  inputPass_ = new TfInputTestPass(this);
  model_ = new TTestListModel(list_, this);
  MakeActions();
  MakeViews();
  MakeInfoPanel();
  MakeMenus();
  MakeToolBars();
  MakeStatusBar();

  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(sbInfo_);
  layout->addWidget(views_, 1);
  setCentralWidget(central);
  // Sets the first enabled state of the selection-dependent actions and shows the hint in the info
  // panel, since the list is still empty.
  SelectionChanged();
}

TfMain::~TfMain() = default;

// Returns null for a name never passed to MakeAction. The callers here use the result directly, so
// each name they pass must match one made in MakeActions or MakeMenus.
QAction* TfMain::Action(const char* name) const {
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QAction* TfMain::MakeAction(const char* name, std::string_view text, const QKeySequence& key,
                            const QIcon& icon) {
  // Each action is added to the window itself, so its shortcut works with window context even when
  // it is in no visible menu or tool bar. It is also recorded under its name for Action.
  auto* action = new QAction(icon, ToQt(text), this);
  action->setObjectName(QLatin1String(name));
  action->setShortcut(key);
  action->setStatusTip(ToQt(text));
  action->setToolTip(ToQt(text));
  action->setShortcutContext(Qt::WindowShortcut);
  addAction(action);
  actions_[name] = action;
  return action;
}

void TfMain::MakeActions() {
  auto on = [this](QAction* a, void (TfMain::*slot)()) {
    connect(a, &QAction::triggered, this, slot);
  };
  on(MakeAction("actNewTest", wt::kNewTest, QKeySequence(Qt::CTRL | Qt::Key_N),
                Icon({"document-new"}, QStyle::SP_FileIcon)),
     &TfMain::actNewTestExecute);
  on(MakeAction(
         "actEditTest", wt::kEditTest, QKeySequence(Qt::Key_F4),
         Icon({"document-edit", "accessories-text-editor"}, QStyle::SP_FileDialogDetailedView)),
     &TfMain::actEditTestExecute);
  on(MakeAction("actOpenTest", wt::kOpenTest, QKeySequence(Qt::CTRL | Qt::Key_O),
                Icon({"document-open"}, QStyle::SP_DialogOpenButton)),
     &TfMain::actOpenTestExecute);
  on(MakeAction("actSaveTo", wt::kSaveTo, QKeySequence(Qt::CTRL | Qt::Key_S),
                Icon({"document-save-as", "document-save"}, QStyle::SP_DialogSaveButton)),
     &TfMain::actSaveToExecute);
  on(MakeAction("actDeleteTest", wt::kDeleteTest, QKeySequence(Qt::Key_Delete),
                Icon({"edit-delete", "user-trash"}, QStyle::SP_TrashIcon)),
     &TfMain::actDeleteTestExecute);
  // Both export actions pass the target format to actExportExecute, which also makes that format
  // the tool button's default.
  connect(MakeAction("actToExcel", wt::kToExcel, {},
                     Icon({"x-office-spreadsheet"}, QStyle::SP_FileDialogDetailedView)),
          &QAction::triggered, this, [this] { actExportExecute(true); });
  connect(MakeAction("actToTxtFile", wt::kToTxtFile, {},
                     Icon({"text-x-generic", "x-office-document"}, QStyle::SP_FileIcon)),
          &QAction::triggered, this, [this] { actExportExecute(false); });
  on(MakeAction("actImportTest", wt::kImportTest, QKeySequence(Qt::CTRL | Qt::Key_I),
                Icon({"document-import", "go-down"}, QStyle::SP_ArrowDown)),
     &TfMain::actImportTestExecute);
  on(MakeAction("actCreateTamarind", package_texts::kCreateTamarind, {},
                Icon({"application-x-executable", "system-run"}, QStyle::SP_ComputerIcon)),
     &TfMain::actCreateTamarindExecute);
  // Status and tool tip are replaced by the longer hint; MakeAction had set both to the action
  // text.
  Action("actCreateTamarind")->setStatusTip(ToQt(package_texts::kCreateTamarindHint));
  Action("actCreateTamarind")->setToolTip(ToQt(package_texts::kCreateTamarindHint));
  on(MakeAction("actInputTestPass", wt::kInputTestPass, {},
                Icon({"dialog-password", "changes-allow"}, QStyle::SP_DialogYesButton)),
     &TfMain::actInputTestPassExecute);
  on(MakeAction("actProperties", wt::kProperties, QKeySequence(Qt::ALT | Qt::Key_Return),
                Icon({"document-properties"}, QStyle::SP_FileDialogInfoView)),
     &TfMain::actPropertiesExecute);
  connect(MakeAction("actShowStat", wt::kShowStat, QKeySequence(Qt::CTRL | Qt::Key_T),
                     Icon({"utilities-system-monitor", "office-chart-bar", "x-office-presentation"},
                          QStyle::SP_FileDialogListView)),
          &QAction::triggered, this,
          [this] { RunSuiteProgram(kStatisticProgram, {QStringLiteral("-supervisor")}); });
  connect(MakeAction("actRunServer", wt::kRunServer, {},
                     Icon({"network-server"}, QStyle::SP_DriveNetIcon)),
          &QAction::triggered, this, [this] { RunSuiteProgram(kHalyardProgram, {}); });
  connect(MakeAction("actRunClient", wt::kRunClient, {},
                     Icon({"network-workgroup", "network-wired"}, QStyle::SP_ComputerIcon)),
          &QAction::triggered, this, [this] { RunSuiteProgram(kWrenProgram, {}); });
  connect(MakeAction("actRunKestrel", wt::kRunKestrel, {},
                     Icon({"media-playback-start"}, QStyle::SP_MediaPlay)),
          &QAction::triggered, this, [this] { RunSuiteProgram(kKestrelProgram, {}); });
  // Starts the program with the selected test's file name as its only argument, turned from the
  // stored 8-bit path into a QString by QFile::decodeName. Nothing happens without a selection.
  connect(MakeAction("actRunThisTest", wt::kRunThisTest, {},
                     Icon({"media-playback-start"}, QStyle::SP_MediaPlay)),
          &QAction::triggered, this, [this] {
            const int row = SelectedRow();
            if (row >= 0)
              RunSuiteProgram(kKestrelProgram,
                              {QFile::decodeName(list_.Item(row).TestFileName.c_str())});
          });
  on(MakeAction(
         "actSettings", wt::kSettings, {},
         Icon({"preferences-system", "preferences-other"}, QStyle::SP_FileDialogDetailedView)),
     &TfMain::actSettingsExecute);
  connect(MakeAction("actHelp", wt::kHelp, QKeySequence(Qt::Key_F1),
                     Icon({"help-contents", "help-browser"}, QStyle::SP_DialogHelpButton)),
          &QAction::triggered, this, [] { ShowHelp("tpEditor"); });
  connect(MakeAction("actHomePage", wt::kHomePage, {},
                     Icon({"go-home", "user-home"}, QStyle::SP_DirHomeIcon)),
          &QAction::triggered, this, [this] { OpenPage(MakerHomePage()); });
  connect(MakeAction("actFeedbackPage", wt::kFeedbackPage, {},
                     Icon({"mail-send", "mail-message-new"}, QStyle::SP_MessageBoxInformation)),
          &QAction::triggered, this,
          [this] { OpenPage(MakerHomePage() + QStringLiteral("feedback")); });
  connect(MakeAction("actUpdatePage", wt::kUpdatePage, {},
                     Icon({"system-software-update"}, QStyle::SP_BrowserReload)),
          &QAction::triggered, this,
          [this] { OpenPage(MakerHomePage() + QStringLiteral("download")); });
  // The caption is copied into a std::string to give ShowAbout a null-terminated string, which a
  // string_view does not guarantee.
  connect(MakeAction("actAbout", wt::kAbout, {},
                     Icon({"help-about"}, QStyle::SP_MessageBoxInformation)),
          &QAction::triggered, this, [] {
            const std::string title(wt::kMainCaption);
            ShowAbout(title.c_str());
          });
  // Escape closes the window, which goes through closeEvent and its question.
  connect(MakeAction("actExit", wt::kExit, QKeySequence(Qt::Key_Escape),
                     Icon({"application-exit"}, QStyle::SP_DialogCloseButton)),
          &QAction::triggered, this, &QWidget::close);

  static const char* const kViewNames[4] = {"actViewStyleIcon", "actViewStyleSmallIcon",
                                            "actViewStyleList", "actViewStyleReport"};
  // The group makes the four view styles exclusive. The sort actions are not grouped; their checks
  // are set by UpdateSortMarks instead.
  auto* styles = new QActionGroup(this);
  for (int i = 0; i < 4; ++i) {
    viewStyles_[i] = MakeAction(kViewNames[i], wt::kViewStyles[i], {}, {});
    viewStyles_[i]->setCheckable(true);
    styles->addAction(viewStyles_[i]);
    // Index i is the ViewStyle value: 0 to 2 are list-view modes and 3 is the table.
    connect(viewStyles_[i], &QAction::triggered, this, [this, i] { SetViewStyle(i); });
  }
  static const char* const kSortNames[3] = {"actSortByName", "actSortByQuestsCount",
                                            "actSortByFileSize"};
  for (int i = 0; i < 3; ++i) {
    sortOrders_[i] = MakeAction(kSortNames[i], wt::kSortOrders[i], {}, {});
    sortOrders_[i]->setCheckable(true);
    // Index i is the sort key, the same number a click on table column i passes to SortBy.
    connect(sortOrders_[i], &QAction::triggered, this, [this, i] { SortBy(i); });
  }
}

void TfMain::MakeMenus() {
  QMenu* file = menuBar()->addMenu(ToQt(wt::kMenuFile));
  file->setObjectName(QStringLiteral("mnuFile"));
  file->addAction(Action("actNewTest"));
  file->addAction(Action("actEditTest"));
  file->addSeparator();
  file->addAction(Action("actOpenTest"));
  file->addAction(Action("actSaveTo"));
  file->addAction(Action("actDeleteTest"));
  file->addSeparator();
  mnuExport_ = file->addMenu(ToQt(wt::kMenuExport));
  mnuExport_->setObjectName(QStringLiteral("mnuExport"));
  mnuExport_->addAction(Action("actToExcel"));
  mnuExport_->addAction(Action("actToTxtFile"));
  file->addAction(Action("actImportTest"));
  file->addAction(Action("actCreateTamarind"));
  file->addSeparator();
  file->addAction(Action("actInputTestPass"));
  file->addAction(Action("actProperties"));
  file->addSeparator();
  file->addAction(Action("actExit"));

  QMenu* service = menuBar()->addMenu(ToQt(wt::kMenuService));
  service->setObjectName(QStringLiteral("mnuService"));
  service->addAction(Action("actShowStat"));
  service->addSeparator();
  service->addAction(Action("actRunServer"));
  service->addAction(Action("actRunClient"));
  service->addAction(Action("actRunKestrel"));
  service->addSeparator();
  service->addAction(Action("actSettings"));

  QMenu* view = menuBar()->addMenu(ToQt(wt::kMenuView));
  view->setObjectName(QStringLiteral("mnuView"));
  QMenu* bars = view->addMenu(ToQt(wt::kMenuToolBars));
  // Each switch mirrors one boolean option: toggling writes the option through the member pointer
  // and then reapplies all window options.
  auto makeSwitch = [this](QMenu* menu, const char* name, std::string_view text,
                           bool TGlobalOptions::*option) {
    QAction* a = MakeAction(name, text, {}, {});
    a->setCheckable(true);
    menu->addAction(a);
    connect(a, &QAction::toggled, this, [this, option](bool on) {
      setup_.Options.*option = on;
      ApplyWindowOptions();
    });
    return a;
  };
  // The tool bar switches go into the sub-menu, the panel switches straight into the View menu.
  makeSwitch(bars, "actToolBarMain", wt::kBarMain, &TGlobalOptions::ToolBarMain);
  makeSwitch(bars, "actToolBarService", wt::kBarService, &TGlobalOptions::ToolBarService);
  makeSwitch(bars, "actToolBarHelp", wt::kBarHelp, &TGlobalOptions::ToolBarHelp);
  makeSwitch(view, "actInfoPanel", wt::kInfoPanel, &TGlobalOptions::pnlInfoVisible);
  makeSwitch(view, "actStatusBar", wt::kStatusBar, &TGlobalOptions::StatusBarVisible);
  view->addSeparator();
  for (QAction* a : viewStyles_) view->addAction(a);
  view->addSeparator();
  for (QAction* a : sortOrders_) view->addAction(a);

  QMenu* help = menuBar()->addMenu(ToQt(wt::kMenuHelp));
  help->setObjectName(QStringLiteral("mnuHelp"));
  help->addAction(Action("actHelp"));
  help->addSeparator();
  help->addAction(Action("actHomePage"));
  help->addAction(Action("actFeedbackPage"));
  help->addAction(Action("actUpdatePage"));
  help->addSeparator();
  help->addAction(Action("actAbout"));
}

void TfMain::MakeToolBars() {
  auto makeBar = [this](const char* name, std::string_view title) {
    QToolBar* bar = addToolBar(ToQt(title));
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setStyleSheet(QStringLiteral("QToolButton { min-width: 38px; min-height: 38px; }"));
    return bar;
  };
  tbMain_ = makeBar("tbMain", wt::kBarMainTitle);
  tbMain_->addAction(Action("actNewTest"));
  tbMain_->addAction(Action("actEditTest"));
  tbMain_->addSeparator();
  tbMain_->addAction(Action("actOpenTest"));
  tbMain_->addAction(Action("actSaveTo"));
  tbMain_->addAction(Action("actDeleteTest"));
  tbMain_->addSeparator();

  btnExport_ = new QToolButton(tbMain_);
  btnExport_->setObjectName(QStringLiteral("btnExport"));
  // With MenuButtonPopup, the main part of the button runs the default export and the arrow opens
  // the two-item menu.
  btnExport_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(btnExport_);
  menu->setObjectName(QStringLiteral("pmExport"));
  // These menu entries are separate actions from actToExcel and actToTxtFile; both kinds call
  // actExportExecute.
  actExportExcelItem_ = menu->addAction(ToQt(wt::kExportToExcel));
  actExportExcelItem_->setObjectName(QStringLiteral("miExportExcel"));
  actExportTextItem_ = menu->addAction(ToQt(wt::kExportToText));
  actExportTextItem_->setObjectName(QStringLiteral("miExportText"));
  connect(actExportExcelItem_, &QAction::triggered, this, [this] { actExportExecute(true); });
  connect(actExportTextItem_, &QAction::triggered, this, [this] { actExportExecute(false); });
  btnExport_->setMenu(menu);
  // The default target is read from the options at click time, so it follows the last export
  // chosen.
  connect(btnExport_, &QToolButton::clicked, this,
          [this] { actExportExecute(setup_.Options.DefExportIsToExcel); });
  tbMain_->addWidget(btnExport_);
  tbMain_->addAction(Action("actImportTest"));
  tbMain_->addAction(Action("actCreateTamarind"));

  tbService_ = makeBar("tbService", wt::kBarService);
  tbService_->addAction(Action("actShowStat"));
  tbService_->addSeparator();
  tbService_->addAction(Action("actRunServer"));
  tbService_->addAction(Action("actRunClient"));
  tbService_->addAction(Action("actRunKestrel"));
  tbService_->addSeparator();
  tbService_->addAction(Action("actSettings"));

  tbHelp_ = makeBar("tbHelp", wt::kBarHelp);
  tbHelp_->addAction(Action("actHelp"));
  tbHelp_->addAction(Action("actHomePage"));
  // The icon, tip and default entry follow the stored export choice; Prepare calls this again.
  UpdateExportButton();
}

void TfMain::MakeViews() {
  views_ = new QStackedWidget(this);
  views_->setObjectName(QStringLiteral("pnlList"));
  lvIcons_ = new QListView(views_);
  lvIcons_->setObjectName(QStringLiteral("lvTestsIcons"));
  lvIcons_->setModel(model_);
  // Shows column 0 only; the other columns appear in the table view.
  lvIcons_->setModelColumn(0);
  lvIcons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvIcons_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvIcons_->setResizeMode(QListView::Adjust);
  lvIcons_->setMovement(QListView::Static);
  lvIcons_->setUniformItemSizes(false);
  lvIcons_->setWordWrap(true);
  lvIcons_->setTextElideMode(Qt::ElideRight);

  lvTable_ = new QTableView(views_);
  lvTable_->setObjectName(QStringLiteral("lvTests"));
  lvTable_->setModel(model_);
  // The table shares the list's selection model, so one selection survives a view-style switch and
  // SelectedRow can always read it from lvIcons_.
  lvTable_->setSelectionModel(lvIcons_->selectionModel());
  lvTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTable_->setShowGrid(false);
  lvTable_->setWordWrap(false);
  lvTable_->verticalHeader()->hide();
  lvTable_->horizontalHeader()->setSectionsClickable(true);
  lvTable_->horizontalHeader()->setSortIndicatorShown(true);
  lvTable_->horizontalHeader()->setHighlightSections(false);
  lvTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvTable_->setColumnWidth(1, 150);
  lvTable_->setColumnWidth(2, 150);
  lvTable_->setIconSize(QSize(16, 16));
  // Clicking header section n sorts by key n, just as sort action n does.
  connect(lvTable_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfMain::SortBy);

  views_->addWidget(lvIcons_);
  views_->addWidget(lvTable_);
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(lvIcons_), static_cast<QAbstractItemView*>(lvTable_)}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
      // A right-click on empty space clears the selection, so the menu then offers the
      // no-selection commands.
      const QModelIndex at = view->indexAt(pos);
      if (!at.isValid()) view->selectionModel()->clearSelection();
      ShowContextMenu(view->viewport()->mapToGlobal(pos));
    });
    connect(view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ListDoubleClicked(index.row()); });
  }
  connect(lvIcons_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfMain::SelectionChanged);
  // A reset drops the selection, so the count and the selection-dependent state are refreshed
  // after each reset.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    UpdateCount();
    SelectionChanged();
  });
}

void TfMain::MakeInfoPanel() {
  // A fixed 230-pixel column that scrolls only vertically; the widget inside resizes with it.
  sbInfo_ = new QScrollArea(this);
  sbInfo_->setObjectName(QStringLiteral("sbInfo"));
  sbInfo_->setWidgetResizable(true);
  sbInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sbInfo_->setFixedWidth(230);
  sbInfo_->setFrameShape(QFrame::NoFrame);
  pnlInfo_ = new QWidget;
  pnlInfo_->setObjectName(QStringLiteral("pnlInfo"));
  // A white background with black text, whatever the window palette is.
  pnlInfo_->setAutoFillBackground(true);
  QPalette white = pnlInfo_->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  pnlInfo_->setPalette(white);

  auto* layout = new QVBoxLayout(pnlInfo_);
  layout->setContentsMargins(10, 10, 10, 4);
  layout->setSpacing(0);
  // The logo with the version drawn over it.
  QPixmap logo = SuiteEmblem(96);
  {
    QPainter p(&logo);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(Qt::white);
    // The version is drawn bottom-right onto the pixmap, inset 6 pixels from the right edge and 4
    // from the bottom, before the pixmap goes into the label.
    p.drawText(logo.rect().adjusted(0, 0, -6, -4), Qt::AlignRight | Qt::AlignBottom,
               QString::fromLatin1(wt::kVersionOverLogo.data(),
                                   static_cast<qsizetype>(wt::kVersionOverLogo.size())));
  }
  auto* lbLogo = new QLabel(pnlInfo_);
  lbLogo->setObjectName(QStringLiteral("imLogo"));
  lbLogo->setPixmap(logo);
  lbLogo->setAlignment(Qt::AlignHCenter);
  layout->addWidget(lbLogo);
  layout->addSpacing(12);

  // Carriage returns are removed, so the CR LF pair becomes a single line break.
  lbHint_ = new QLabel(ToQt(wt::kSelectHint).remove(u'\r'), pnlInfo_);
  lbHint_->setObjectName(QStringLiteral("lbHint"));
  lbHint_->setWordWrap(true);
  layout->addWidget(lbHint_);

  pnlTestInfo_ = new QWidget(pnlInfo_);
  pnlTestInfo_->setObjectName(QStringLiteral("pnlTestInfo"));
  auto* info = new QVBoxLayout(pnlTestInfo_);
  info->setContentsMargins(0, 0, 0, 0);
  info->setSpacing(0);
  // Adds a bold heading with the given space above it and 4 pixels below; the value widget is
  // added right after.
  auto heading = [this, info](const char* name, std::string_view text, int above) {
    auto* label = new QLabel(ToQt(text), pnlTestInfo_);
    label->setObjectName(QLatin1String(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    info->addSpacing(above);
    info->addWidget(label);
    info->addSpacing(4);
  };
  heading("lbTitleHeading", wt::kInfoTitle, 0);
  // Title and file name use TElidedLabel and get their text through SetFullText, unlike the plain
  // labels below them.
  lbTitleValue_ = new TElidedLabel(pnlTestInfo_);
  lbTitleValue_->setObjectName(QStringLiteral("lbTitle"));
  info->addWidget(lbTitleValue_);
  heading("lbFileHeading", wt::kInfoFile, 8);
  lbFileValue_ = new TElidedLabel(pnlTestInfo_);
  lbFileValue_->setObjectName(QStringLiteral("lbFile"));
  info->addWidget(lbFileValue_);
  heading("lbSizeHeading", wt::kInfoSize, 8);
  lbSizeValue_ = new QLabel(pnlTestInfo_);
  lbSizeValue_->setObjectName(QStringLiteral("lbSize"));
  info->addWidget(lbSizeValue_);
  heading("lbCommentHeading", wt::kInfoComment, 8);
  lbCommentValue_ = new QLabel(pnlTestInfo_);
  lbCommentValue_->setObjectName(QStringLiteral("lbComment"));
  lbCommentValue_->setWordWrap(true);
  lbCommentValue_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Plain text, so a comment is never read as markup.
  lbCommentValue_->setTextFormat(Qt::PlainText);
  info->addWidget(lbCommentValue_);
  heading("lbSeeAlso", wt::kInfoSeeAlso, 16);
  lbLink_ = new QLabel(pnlTestInfo_);
  lbLink_->setObjectName(QStringLiteral("lbLink"));
  lbLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The link's href chooses the command: "properties" opens the properties, anything else asks for
  // the password. UpdateInfoPanel sets which href is shown.
  connect(lbLink_, &QLabel::linkActivated, this, [this](const QString& link) {
    if (link == QLatin1String("properties"))
      actPropertiesExecute();
    else
      actInputTestPassExecute();
  });
  info->addWidget(lbLink_);
  layout->addWidget(pnlTestInfo_);
  layout->addStretch(1);
  sbInfo_->setWidget(pnlInfo_);
}

void TfMain::MakeStatusBar() {
  // Panel 0 stretches and takes the hints; panels 1 to 3 are permanent on the right and hold the
  // total label, the count and the F1 hint.
  for (int i = 0; i < 4; ++i) {
    status_[i] = new QLabel(this);
    status_[i]->setObjectName(QStringLiteral("pnlStatus%1").arg(i + 1));
  }
  status_[1]->setText(ToQt(wt::kTotalTests));
  status_[3]->setText(ToQt(wt::kF1Help));
  status_[2]->setMinimumWidth(40);
  statusBar()->addWidget(status_[0], 1);
  statusBar()->addPermanentWidget(status_[1]);
  statusBar()->addPermanentWidget(status_[2]);
  statusBar()->addPermanentWidget(status_[3]);
  UpdateCount();
}

bool TfMain::event(QEvent* event) {
  // Hints go to the first panel, leaving the others in place.
  if (event->type() == QEvent::StatusTip) {
    status_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
    // Returning true stops QMainWindow from showing the tip as a temporary status bar message.
    return true;
  }
  return QMainWindow::event(event);
}

void TfMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show fills the list; later shows after hiding do nothing.
  if (!prepared_) Prepare();
}

void TfMain::Prepare() {
  // The flag is set before the work, so a second call while filling returns at once.
  if (prepared_) return;
  prepared_ = true;
  LogoHint(wt::kLogoList);
  UpdateExportButton();
  ApplyWindowOptions();
  // The list is read inside a model reset, so the views rebuild once after Fill; the sort marks
  // are then taken from the list.
  model_->Reset([this] { list_.Fill(); });
  UpdateSortMarks();
  LogoHint(wt::kLogoWelcome);
}

void TfMain::ApplyWindowOptions() {
  const TGlobalOptions& o = setup_.Options;
  SetViewStyle(o.ViewStyle);
  // Each menu check is set with its signals blocked, since a toggled signal would write the option
  // back and re-enter this function.
  const std::pair<const char*, bool> switches[] = {{"actToolBarMain", o.ToolBarMain},
                                                   {"actToolBarService", o.ToolBarService},
                                                   {"actToolBarHelp", o.ToolBarHelp},
                                                   {"actInfoPanel", o.pnlInfoVisible},
                                                   {"actStatusBar", o.StatusBarVisible}};
  for (const auto& [name, on] : switches) {
    QAction* a = Action(name);
    const QSignalBlocker block(a);
    a->setChecked(on);
  }
  tbMain_->setVisible(o.ToolBarMain);
  tbService_->setVisible(o.ToolBarService);
  tbHelp_->setVisible(o.ToolBarHelp);
  sbInfo_->setVisible(o.pnlInfoVisible);
  statusBar()->setVisible(o.StatusBarVisible);
}

void TfMain::SetViewStyle(int style) {
  // Out-of-range values fall back to 0, so a stored ViewStyle of 7 shows large icons. The value is
  // written back to the options to be saved.
  if (style < 0 || style > 3) style = 0;
  setup_.Options.ViewStyle = static_cast<std::uint8_t>(style);
  for (int i = 0; i < 4; ++i) viewStyles_[i]->setChecked(i == style);
  // Style 3 only switches to the table; the list view's settings are left for the next list style.
  if (style == 3) {
    views_->setCurrentWidget(lvTable_);
    return;
  }
  if (style == 0) {
    lvIcons_->setViewMode(QListView::IconMode);
    lvIcons_->setIconSize(QSize(128, 128));
    lvIcons_->setGridSize(QSize(170, 180));
    lvIcons_->setFlow(QListView::LeftToRight);
  } else {
    lvIcons_->setViewMode(QListView::ListMode);
    lvIcons_->setIconSize(QSize(16, 16));
    // Small icons use a 220 by 24 grid flowing left to right. The list style has no grid and flows
    // top to bottom, so with wrapping it fills columns downwards.
    lvIcons_->setGridSize(style == 1 ? QSize(220, 24) : QSize());
    lvIcons_->setFlow(style == 1 ? QListView::LeftToRight : QListView::TopToBottom);
  }
  lvIcons_->setWrapping(true);
  lvIcons_->setResizeMode(QListView::Adjust);
  views_->setCurrentWidget(lvIcons_);
}

void TfMain::SortBy(int column) {
  // The selection is remembered by file name, because the reset loses it and the rows are
  // reordered.
  const std::string selected = SelectedRow() >= 0 ? list_.Item(SelectedRow()).TestFileName : "";
  model_->Reset([&] { list_.ClickColumn(column); });
  UpdateSortMarks();
  if (!selected.empty()) SelectFile(selected);
}

void TfMain::UpdateSortMarks() {
  const int key = list_.SortKey();
  for (int i = 0; i < 3; ++i) sortOrders_[i]->setChecked(i == key);
  // The table header's indicator shows the same key and direction as the menu checks.
  lvTable_->horizontalHeader()->setSortIndicator(
      key, list_.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TfMain::UpdateExportButton() {
  const bool excel = setup_.Options.DefExportIsToExcel;
  QAction* chosen = Action(excel ? "actToExcel" : "actToTxtFile");
  btnExport_->setIcon(chosen->icon());
  // The tip is the export hint, a space and the chosen action's text.
  btnExport_->setToolTip(ToQt(wt::kExportHint) + QStringLiteral(" ") + chosen->text());
  btnExport_->setStatusTip(btnExport_->toolTip());
  btnExport_->menu()->setDefaultAction(excel ? actExportExcelItem_ : actExportTextItem_);
}

int TfMain::SelectedRow() const {
  const QModelIndexList rows = lvIcons_->selectionModel()->selectedIndexes();
  // With row selection the table selects several indexes of one row, and the first of them gives
  // the row; -1 means nothing is selected.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TfMain::SelectRow(int row) {
  // Out-of-range rows are ignored, so callers can pass a row taken from an outcome without
  // checking it.
  if (row < 0 || row >= list_.Count()) return;
  const QModelIndex index = model_->index(row, 0);
  lvIcons_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Both views are scrolled, so the row is also in sight after a view-style switch.
  lvIcons_->scrollTo(index);
  lvTable_->scrollTo(index);
}

bool TfMain::SelectFile(const std::string& fileName) {
  // An exact name match is tried first; if none, each row is compared with SameFile, stopping at
  // the first hit.
  int row = list_.RowOfFile(fileName);
  if (row < 0) {
    // Named another way (relative, through a link): the same file.
    for (int i = 0; i < list_.Count() && row < 0; ++i)
      if (SameFile(list_.Item(i).TestFileName, fileName)) row = i;
  }
  if (row < 0) return false;
  SelectRow(row);
  return true;
}

void TfMain::SelectionChanged() {
  const int row = SelectedRow();
  const bool selected = row >= 0;
  // These commands need a selected test. The password command is, in addition, shown and enabled
  // only for a locked one.
  for (const char* name : {"actEditTest", "actSaveTo", "actDeleteTest", "actToExcel",
                           "actToTxtFile", "actProperties", "actRunThisTest", "actCreateTamarind"})
    Action(name)->setEnabled(selected);
  btnExport_->setEnabled(selected);
  mnuExport_->setEnabled(selected);
  // The && stops before list_.Item is called when row is -1.
  Action("actInputTestPass")->setVisible(selected && list_.Item(row).Icon == tiLocked);
  Action("actInputTestPass")->setEnabled(selected && list_.Item(row).Icon == tiLocked);
  UpdateInfoPanel();
}

void TfMain::UpdateInfoPanel() {
  const int row = SelectedRow();
  // The hint shows when nothing is selected, the detail widgets otherwise.
  lbHint_->setVisible(row < 0);
  pnlTestInfo_->setVisible(row >= 0);
  if (row < 0) return;
  const TListItemInfo item = list_.Item(row);
  lbTitleValue_->SetFullText(ToQt(item.Caption));
  // The label shows only the file's name; the full path is in its tool tip.
  lbFileValue_->SetFullText(QFile::decodeName(ExtractFileName(item.TestFileName).c_str()));
  lbFileValue_->setToolTip(QFile::decodeName(item.TestFileName.c_str()));
  lbSizeValue_->setText(ToQt(FormatSize(static_cast<std::uint64_t>(item.FileSize))));
  std::string comment;
  QPalette palette = lbCommentValue_->palette();
  // A readable comment shows in black with a properties link, and an empty one as the no-info
  // text. An unreadable comment gives the no-access text in grey with a password link.
  if (list_.ReadComment(row, comment)) {
    lbCommentValue_->setText(comment.empty() ? ToQt(wt::kNoInfo) : ToQt(comment).remove(u'\r'));
    palette.setColor(QPalette::WindowText, Qt::black);
    lbLink_->setText(QStringLiteral("<a href=\"properties\">%1</a>").arg(ToQt(wt::kProperties)));
  } else {
    lbCommentValue_->setText(ToQt(wt::kNoAccess));
    palette.setColor(QPalette::WindowText, Qt::gray);
    lbLink_->setText(QStringLiteral("<a href=\"password\">%1</a>").arg(ToQt(wt::kInputTestPass)));
  }
  lbCommentValue_->setPalette(palette);
  // The wrapped comment's height depends on the width: lay out now, so the
  // link under it moves before the panel is painted.
  pnlTestInfo_->layout()->activate();
  pnlInfo_->layout()->activate();
}

void TfMain::UpdateCount() {
  // Panel 2 of the status bar holds the number of tests in the list.
  status_[2]->setText(QString::number(list_.Count()));
}

void TfMain::ShowContextMenu(const QPoint& globalPos) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("pmList"));
  const int row = SelectedRow();
  // Without a selection the menu offers creating a test and the view and sort choices; with one,
  // it offers that test's commands.
  if (row < 0) {
    menu.addAction(Action("actNewTest"));
    menu.addSeparator();
    for (QAction* a : viewStyles_) menu.addAction(a);
    menu.addSeparator();
    for (QAction* a : sortOrders_) menu.addAction(a);
  } else {
    const bool locked = list_.Item(row).Icon == tiLocked;
    // The bold default entry matches what a double-click does: the password for a locked test,
    // editing otherwise.
    if (locked) {
      menu.addAction(Action("actInputTestPass"));
      menu.setDefaultAction(Action("actInputTestPass"));
    }
    menu.addAction(Action("actEditTest"));
    if (!locked) menu.setDefaultAction(Action("actEditTest"));
    menu.addAction(Action("actRunThisTest"));
    menu.addSeparator();
    menu.addAction(Action("actToExcel"));
    menu.addAction(Action("actToTxtFile"));
    menu.addAction(Action("actCreateTamarind"));
    menu.addSeparator();
    menu.addAction(Action("actSaveTo"));
    menu.addAction(Action("actDeleteTest"));
    menu.addSeparator();
    menu.addAction(Action("actProperties"));
  }
  menu.exec(globalPos);
}

void TfMain::ListDoubleClicked(int row) {
  // The clicked row is selected first, since the commands act on the selection.
  if (row < 0 || row >= list_.Count()) return;
  SelectRow(row);
  if (list_.Item(row).Icon == tiLocked)
    actInputTestPassExecute();
  else
    actEditTestExecute();
}

void TfMain::actEditTestExecute() {
  int row = SelectedRow();
  if (row < 0) return;
  // A locked test needs its password first.
  if (list_.Item(row).Icon == tiLocked) {
    actInputTestPassExecute();
    // The selection is read again after the password step. The edit stops if nothing is selected
    // or the test is still locked, as after a wrong or cancelled password.
    row = SelectedRow();
    if (row < 0 || list_.Item(row).Icon == tiLocked) return;
  }
  const std::string file = list_.Item(row).TestFileName;
  // Passed to the question editor for adding questions from another test. Only unlocked tests are
  // offered, and the picker is parented to the active modal window so it opens above the editor.
  auto addFromTest = [this, file](TZipTest& target) {
    std::vector<TCandidateTest> candidates;
    for (int i = 0; i < list_.Count(); ++i) {
      const TListItemInfo item = list_.Item(i);
      if (item.Icon != tiLocked) candidates.push_back({item.Caption, item.TestFileName});
    }
    QWidget* parent = QApplication::activeModalWidget();
    return RunAddQuestFromTest(parent ? parent : this, candidates, target, keeper_,
                               setup_.Options.TmpDir, wait_);
  };
  // The password comes from the keeper by the file's bare name; nothing is refreshed when the
  // editor returns false.
  if (!RunQuestionEditor(this, file, keeper_.GetPassword(ExtractFileName(file)), test_,
                         setup_.Options, wait_, addFromTest))
    return;
  // The entry's question count and size as the editor left them.
  Tell(model_->Change([&] { return list_.Refresh(row); }));
}

void TfMain::Tell(const TListOutcome& outcome) {
  // Reselects the outcome's row only on success and refreshes the count in every case. A message
  // box appears only when there is text, with its icon chosen by BoxIcon.
  if (outcome.Ok() && outcome.Row >= 0) SelectRow(outcome.Row);
  UpdateCount();
  if (outcome.Text.empty()) return;
  QMessageBox box(BoxIcon(outcome.Severity), ToQt(outcome.Caption), ToQt(outcome.Text),
                  QMessageBox::Ok, this);
  box.exec();
}

QString TfMain::AskFile(FileDialog kind, std::string_view title, std::string_view filter,
                        const QString& suffix, const QString& proposed) {
  // A set ChooseFile replaces the dialog; it is not given the proposed name.
  if (ChooseFile) return ChooseFile(kind, title, filter, suffix);
  QFileDialog dialog(this, ToQt(title));
  dialog.setObjectName(QStringLiteral("dlgFile"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(kind == FileDialog::Open ? QFileDialog::AcceptOpen
                                                : QFileDialog::AcceptSave);
  // Open mode accepts only an existing file. Save mode accepts any name, and the default suffix is
  // added when none is typed.
  dialog.setFileMode(kind == FileDialog::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(NameFilters(filter));
  dialog.setDefaultSuffix(suffix);
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  // An empty string means cancelled, and every caller here returns on it.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void TfMain::actNewTestExecute() {
  // The same dialog serves the import command, which passes true instead of false.
  if (!newTest_->Run(false, list_.TestFolder())) return;
  const TNewTestResult result = NewTestResultOf(newTest_->Fields(), list_.TestFolder());
  Tell(model_->Change([&] { return list_.NewTest(result); }));
}

void TfMain::actOpenTestExecute() {
  const QString source =
      AskFile(FileDialog::Open, wt::kOpenTitle, wt::kOpenFilter, QStringLiteral("ts2"));
  if (source.isEmpty()) return;
  // Paths go to the list in the local 8-bit encoding.
  const TAddCheck check = list_.CheckAdd(source.toLocal8Bit().toStdString());
  if (!check.Outcome.Ok()) {
    Tell(check.Outcome);
    return;
  }
  // Replacing an existing test needs a yes; No is the default button.
  if (check.TargetExists &&
      QMessageBox::warning(this, ToQt(editor_texts::kCaptionAttention), ToQt(check.AskReplaceText),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  // An older test is repacked inside the model change with its own progress text. The wait window
  // is hidden afterwards, before the outcome is told.
  if (check.Convert) {
    const TListOutcome outcome = model_->Change([&] {
      return list_.Convert(check,
                           [this](int percent) { wait_->Show(wt::kConvertWaitFormat, percent); });
    });
    wait_->hide();
    Tell(outcome);
    return;
  }
  Tell(model_->Change([&] { return list_.Add(check); }));
}

void TfMain::actSaveToExecute() {
  const int row = SelectedRow();
  if (row < 0) return;
  const QString target =
      AskFile(FileDialog::Save, wt::kSaveToTitle, wt::kSaveToFilter, QStringLiteral("ts2"));
  if (target.isEmpty()) return;
  // A copy elsewhere leaves the list as it is, so no model change is needed.
  Tell(list_.SaveCopy(row, target.toLocal8Bit().toStdString()));
}

void TfMain::actDeleteTestExecute() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The question text comes from the list for that row; Cancel is the default button.
  if (QMessageBox::warning(this, ToQt(editor_texts::kCaptionAttention),
                           ToQt(list_.DeleteQuestion(row)), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  Tell(model_->Change([&] { return list_.Delete(row); }));
}

void TfMain::actInputTestPassExecute() {
  const int row = SelectedRow();
  if (row < 0) return;
  std::string password;
  bool keep = false;
  if (!inputPass_->Run(password, keep)) return;
  // EnterPassword decides whether the password fits, and its result is told like any other
  // outcome.
  Tell(model_->Change([&] { return list_.EnterPassword(row, password, keep); }));
}

void TfMain::actPropertiesExecute() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The last argument is true when tests use their own settings instead of the global ones.
  const TPropertiesResult result = RunProperties(this, list_.Item(row).TestFileName, test_, keeper_,
                                                 !setup_.Options.UseGlobalSettings);
  if (!result.Applied) return;
  // The row's entry is updated with the file name and title the properties left.
  Tell(model_->Change(
      [&] { return list_.UpdateAfterProperties(row, result.FileName, result.Title); }));
}

void TfMain::actExportExecute(bool toExcel) {
  // The chosen format becomes the tool button's default before the selection is checked, so it
  // sticks even when nothing is exported.
  setup_.Options.DefExportIsToExcel = toExcel;
  UpdateExportButton();
  const int row = SelectedRow();
  if (row < 0) return;
  const QString target = toExcel ? AskFile(FileDialog::Save, wt::kExportXlsTitle,
                                           wt::kExportXlsFilter, QStringLiteral("xlsx"))
                                 : AskFile(FileDialog::Save, wt::kExportTxtTitle,
                                           wt::kExportTxtFilter, QStringLiteral("txt"));
  if (target.isEmpty()) return;
  const std::string file = list_.Item(row).TestFileName;
  exchange::TExchangeReport report;
  // The wait cursor and the wait window are both undone before any message, whatever the result.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = exchange::ExportTest(
      file, keeper_.GetPassword(ExtractFileName(file)), target.toLocal8Bit().toStdString(), report,
      [this](int percent) { wait_->Show(wt::kWaitFormat, percent); });
  wait_->hide();
  QApplication::restoreOverrideCursor();
  if (!ok) {
    ShowReport(this, wt::kExportFailed, report);
    return;
  }
  // Remarks, if there are any, are shown before the success message.
  if (!report.Lines().empty()) ShowReport(this, wt::kExportReport, report);
  QMessageBox::information(this, ToQt(editor_texts::kCaptionInfo), ToQt(wt::kExportDone));
}

void TfMain::actImportTestExecute() {
  const QString source = AskFile(FileDialog::Open, wt::kImportTitle, wt::kImportFilter, {});
  if (source.isEmpty()) return;
  // The new-test dialog, run here with true, gives the target file name and the optional password.
  if (!newTest_->Run(true, list_.TestFolder())) return;
  const TNewTestResult result = NewTestResultOf(newTest_->Fields(), list_.TestFolder());
  // A missing test folder that cannot be made ends the import, with its outcome told.
  const TListOutcome folder = list_.EnsureTestFolder();
  if (!folder.Ok()) {
    Tell(folder);
    return;
  }
  exchange::TImportOptions options;
  options.Password = result.Password;
  // Progress is split in halves: the callback given to ImportTest maps 0 to 100 onto 0 to 50, and
  // options.OnProgress maps it onto 50 to 100. A report of 40 thus shows as 20 and 70
  // respectively.
  options.OnProgress = [this](int percent) { wait_->Show(wt::kWaitFormat, 50 + percent / 2); };
  exchange::TExchangeReport report;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok =
      exchange::ImportTest(source.toLocal8Bit().toStdString(), result.FileName, options, report,
                           [this](int percent) { wait_->Show(wt::kWaitFormat, percent / 2); });
  wait_->hide();
  QApplication::restoreOverrideCursor();
  if (!ok) {
    ShowReport(this, wt::kImportFailed, report);
    return;
  }
  // A password is stored in the keeper under the bare file name, and it is written to disk only
  // when the user chose to keep it.
  if (!result.Password.empty()) {
    keeper_.SetPassword(ExtractFileName(result.FileName), result.Password, result.SavePassword);
    if (result.SavePassword) keeper_.Save();
  }
  Tell(model_->Change([&] { return list_.AddWritten(result.FileName, !result.Password.empty()); }));
  bool remarks = false;
  for (const auto& line : report.Lines())
    if (line.Severity != exchange::TReportLine::Note) remarks = true;
  if (remarks) ShowReport(this, wt::kImportReport, report);
}

void TfMain::actSettingsExecute() {
  TGlobalOptions& o = setup_.Options;
  // The old test folder is kept so the list can be refilled afterwards if the folder changed.
  const std::string oldTestDir = o.TestDir;
  TOptionsData od{};
  od.PackLevel = o.DefPackLevel;
  od.CheckErrors = o.CheckErrors ? 1 : 0;
  // The string fields of od point into the buffers of o, so o must stay unchanged until they are
  // read back. It is overwritten only after all fields have been copied into n.
  od.LogoAdditionField = o.LogoAdditionField.c_str();
  od.QuestFontSize = o.QuestFontSize;
  od.AnswerFontSize = o.AnswerFontSize;
  od.BackColor = o.BackColor;
  od.AnimateSpeed = o.AnimateSpeed;
  od.ShowPreMark = o.ShowPreMark;
  od.TestDir = o.TestDir.c_str();
  od.TmpDir = o.TmpDir.c_str();
  od.StatisticFile = o.StatisticFile.c_str();
  od.Unlock = o.Unlock.c_str();
  od.BonusSystem = o.BonusSystem;
  od.UseGlobalSettings = o.UseGlobalSettings ? 1 : 0;
  od.TestSettings = o.TestSettings;
  // The options form is created before ShowOptions and freed after it, whether or not the user
  // confirmed.
  CreateOptionsForm();
  const bool confirmed = ShowOptions(&od);
  if (confirmed) {
    TGlobalOptions n = o;
    n.DefPackLevel = od.PackLevel;
    n.CheckErrors = od.CheckErrors != 0;
    // A null pointer from the form reads as an empty string; folders get a trailing backslash
    // through IncludeBackslash.
    n.LogoAdditionField = od.LogoAdditionField ? od.LogoAdditionField : "";
    n.QuestFontSize = od.QuestFontSize;
    n.AnswerFontSize = od.AnswerFontSize;
    n.BackColor = od.BackColor;
    n.AnimateSpeed = od.AnimateSpeed;
    n.ShowPreMark = od.ShowPreMark;
    n.TestDir = IncludeBackslash(od.TestDir ? od.TestDir : "");
    n.TmpDir = IncludeBackslash(od.TmpDir ? od.TmpDir : "");
    n.StatisticFile = od.StatisticFile ? od.StatisticFile : "";
    n.Unlock = od.Unlock ? od.Unlock : "";
    n.BonusSystem = od.BonusSystem;
    n.UseGlobalSettings = od.UseGlobalSettings != 0;
    n.TestSettings = od.TestSettings;
    o = n;
  }
  FreeOptionsForm();
  if (!confirmed) return;
  // A new test folder is created if needed, and the list is refilled from it.
  if (o.TestDir != oldTestDir) {
    list_.EnsureTestFolder();
    model_->Reset([this] { list_.Fill(); });
  }
  // New tests are packed with the new default level.
  test_.SetPackLevel(o.DefPackLevel);
  if (!SaveChangedOptions())
    QMessageBox::critical(
        this, ToQt(editor_texts::kCaptionError),
        ToQt(wt::kOptionsNotSaved).arg(QFile::decodeName(setup_.OptionsFile.c_str())));
}

bool TfMain::SaveChangedOptions() {
  // saved_ moves on only after a successful write, so changes that failed to save are tried again
  // at the next call.
  if (!orv::SaveChangedOptions(saved_, setup_.Options, setup_.OptionsFile)) return false;
  saved_ = setup_.Options;
  return true;
}

void TfMain::RunSuiteProgram(std::string_view name, const QStringList& args) {
  // The program is looked up near this program's folder. An empty path means it was not found, and
  // the bare name is then reported.
  const QString program = QString::fromStdString(FindSuiteProgram(name, OwnProgramFolder()));
  const QString shown = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  if (program.isEmpty()) {
    QMessageBox::critical(this, ToQt(editor_texts::kCaptionError),
                          ToQt(wt::kProgramMissing).arg(shown));
    return;
  }
  // The suite folder becomes the working folder of the started program.
  if (!StartProgram(program, args, QFile::decodeName(setup_.SuiteFolder.c_str())))
    QMessageBox::critical(this, ToQt(editor_texts::kCaptionError),
                          ToQt(wt::kProgramNotStarted).arg(program));
}

void TfMain::OpenPage(const QString& address) {
  if (!QDesktopServices::openUrl(QUrl(address)))
    QMessageBox::warning(this, ToQt(editor_texts::kCaptionAttention),
                         ToQt(wt::kPageNotOpened).arg(address));
}

void TfMain::closeEvent(QCloseEvent* event) {
  // With AskBeforeClose set, Cancel, the default button, keeps the window open and nothing is
  // saved.
  if (AskBeforeClose &&
      QMessageBox::warning(this, ToQt(editor_texts::kCaptionAttention), ToQt(wt::kAskExit),
                           QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok) {
    event->ignore();
    return;
  }
  // A failed save is only reported; closing goes on.
  if (!SaveChangedOptions())
    QMessageBox::critical(
        this, ToQt(editor_texts::kCaptionError),
        ToQt(wt::kOptionsNotSaved).arg(QFile::decodeName(setup_.OptionsFile.c_str())));
  wait_->hide();
  event->accept();
}

void TfMain::actCreateTamarindExecute() {
  namespace pt = package_texts;
  const int row = SelectedRow();
  if (row < 0) return;
  // TamarindTemplate, when set, takes the place of the search for the template program.
  const std::string templateFile = TamarindTemplate.empty()
                                       ? FindSuiteProgram(kTamarindProgram, OwnProgramFolder())
                                       : TamarindTemplate;
  std::error_code ec;
  // The error_code form of is_regular_file reports a problem as false instead of throwing. The
  // message names the expected path, converted with Utf8ToCp1251.
  if (templateFile.empty() || !std::filesystem::is_regular_file(templateFile, ec)) {
    const std::string expected =
        templateFile.empty() ? OwnProgramFolder() + std::string(kTamarindProgram) : templateFile;
    QMessageBox::critical(this, ToQt(pt::kCaptionFailure),
                          ToQt(FillText(pt::kNoTemplate, {Utf8ToCp1251(expected)})));
    return;
  }
  const std::string file = list_.Item(row).TestFileName;
  const std::string password = keeper_.GetPassword(ExtractFileName(file));
  // A working base of its own: the shared test's working folder stays.
  const std::string work = IncludeBackslash(setup_.Options.TmpDir) + "PACKAGE";
  std::string title;
  {
    // The probe lives only in this block, so the test is closed again before the package is built.
    TZipTest probe;
    probe.SetTempBase(work);
    if (!probe.Open(file, password)) {
      QMessageBox::critical(this, ToQt(pt::kCaptionFailure),
                            ToQt(FillText(pt::kCannotRead, {ZipErrorText(probe.LastError())})));
      return;
    }
    title = probe.GetCaption();
  }
  // The title as the proposed name, without what a file name cannot hold.
  QString proposed = ToQt(title).trimmed();
  // Slashes become underscores, so a title "A/B" is proposed as "A_B".
  proposed.replace(QLatin1Char('/'), QLatin1Char('_'));
  const QString target = AskFile(FileDialog::Save, pt::kSaveTitle, pt::kSaveFilter, {}, proposed);
  if (target.isEmpty()) return;
  // The wait window is shown, raised and repainted, and pending events other than user input are
  // processed, so it is drawn before the blocking build starts.
  wait_->Show(pt::kWaitText, 255);
  wait_->show();
  wait_->raise();
  wait_->repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::uint8_t openError = 0;
  // openError receives the read error when the test cannot be opened, and it is used only for that
  // outcome.
  const TMakePackage made = MakePackage(templateFile, file, password, setup_.Options, work,
                                        target.toLocal8Bit().toStdString(), &openError, nullptr);
  QApplication::restoreOverrideCursor();
  wait_->hide();
  if (made == TMakePackage::TestUnreadable) {
    QMessageBox::critical(this, ToQt(pt::kCaptionFailure),
                          ToQt(FillText(pt::kCannotRead, {ZipErrorText(openError)})));
  } else if (made == TMakePackage::BuildFailed) {
    QMessageBox::critical(this, ToQt(pt::kCaptionFailure), ToQt(pt::kFailed));
  } else {
    // On success the message names the target and adds the not-protected note after a blank line.
    QMessageBox::information(
        this, ToQt(pt::kCaptionInfo),
        ToQt(FillText(pt::kMade, {FromQt(target)}) + "\r\n\r\n" + std::string(pt::kNotProtected)));
  }
}

}  // namespace orv
