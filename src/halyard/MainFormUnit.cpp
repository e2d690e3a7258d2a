/*
 * Runs Halyard's main window: a tree of the server, its connections and held attempts beside an
 * MDI area of per-connection windows, with menus, a toolbar and a status bar. TConnectionList
 * holds the connection logic and reports through callbacks set in the constructor, and
 * TQtNetServer listens on its behalf. TfMain turns those callbacks into tree nodes and TfClient
 * windows keyed by connection number, and it stores finished attempts through store_. Window
 * settings come from Halyard.ini and are written back in the destructor, which rewires the
 * callbacks before freeing server_ and then list_.
 */
#include "halyard/MainFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>

#include "facets/FacetsApi.h"
#include "halyard/ChooseTestsFormUnit.h"
#include "halyard/ClientFormUnit.h"
#include "halyard/CurrentStatFormUnit.h"
#include "halyard/HalyardFormTexts.h"
#include "halyard/SmallDialogs.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "net/HalyardTexts.h"
#include "net/qt/QtNetServer.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTypes.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatSpool.h"

namespace orv {

namespace ht = halyard_texts;

// Collects the suite folder, the options file path and the options loaded from that file.
THalyardSetup LoadHalyardSetup() {
  THalyardSetup setup;
  setup.SuiteFolder = SuiteFolder();
  setup.OptionsFile = SuiteFile(kOptionsFileName);
  LoadOptions(setup.Options, setup.OptionsFile);
  return setup;
}

// Maps an image index to an icon. ThemeIcon gets the candidate theme names and a standard style
// icon as a fallback. Any other index gives an empty icon.
QIcon NodeImage(int index) {
  QStyle* style = QApplication::style();
  switch (index) {
    case hiServerOff:
      return ThemeIcon({"network-offline", "network-wired-disconnected", "network-error"},
                       style->standardIcon(QStyle::SP_DialogCancelButton));
    case hiServerOn:
      return ThemeIcon({"network-server", "network-transmit-receive", "network-wired"},
                       style->standardIcon(QStyle::SP_DriveNetIcon));
    case ciConnected:
      return ThemeIcon({"network-idle", "dialog-question"},
                       style->standardIcon(QStyle::SP_MessageBoxQuestion));
    case ciWaiting:
      return ThemeIcon({"computer", "video-display"}, style->standardIcon(QStyle::SP_ComputerIcon));
    case ciLoggedIn:
      return ThemeIcon({"avatar-default", "user-available", "system-users"},
                       style->standardIcon(QStyle::SP_DirHomeIcon));
    default: break;
  }
  return {};
}

namespace {

QString Q(std::string_view cp1251) {
  return ToQt(cp1251);
}

// Returns true only for OK. Escape counts as Cancel, and OK is the default button.
bool AskOkCancel(QWidget* parent, QMessageBox::Icon icon, std::string_view text) {
  QMessageBox box(icon, Q(ht::kCaptionAttention), Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                  parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

TfMain::TfMain(const THalyardSetup& setup, const TPassesKeeper& keeper, QWidget* parent)
    : QMainWindow(parent),
      setup_(setup),
      keeper_(keeper),
      store_(StatisticStorePath(setup.Options, setup.SuiteFolder)) {
  setObjectName(QStringLiteral("fMain"));
  setWindowTitle(Q(ht::kMainCaption));
  setContextMenuPolicy(Qt::PreventContextMenu);
  const TGlobalOptions& o = setup_.Options;
  // Temporary statistics files go into a STAT folder under TmpDir, with a trailing separator.
  store_.SetTempFolder(IncludeBackslash(o.TmpDir) + "STAT" + kPathSeparator);
  store_.ProgID = ReadProgID(setup_.OptionsFile);
  store_.SpoolFile = setup_.SuiteFolder + std::string(kStatisticSpoolName);

  THalyardOptions options;
  options.TmpDir = o.TmpDir;
  options.UseGlobalSettings = o.UseGlobalSettings;
  options.DefaultSettings = o.TestSettings;
  options.BonusSystem = o.BonusSystem;
  // A negative grace period from the options is clamped to 0.
  options.DropGraceSeconds = std::max(0, o.DropGraceSeconds);
  options.BreakTimeCounts = o.BreakTimeCounts;
  list_ = std::make_unique<TConnectionList>(options);
  // All callbacks are set before server_ exists, so the first connection already finds them.
  list_->SaveRecordOf = [this](TConnectionInfo& c, const TStatItem& item) { SaveRecord(&c, item); };
  // Held attempts whose grace period ended belong to no connection.
  list_->SaveStatItem = [this](const TStatItem& item) { SaveRecord(nullptr, item); };
  list_->OnHeldChanged = [this] { HeldChanged(); };
  list_->OnServerEvent = [this](const std::string& text) { statusBar()->showMessage(Q(text)); };
  list_->OnConnected = [this](TConnectionInfo& c) { Connected(c); };
  list_->OnNodeChanged = [this](TConnectionInfo& c) { NodeChanged(c); };
  list_->OnRemoving = [this](TConnectionInfo& c) { Removing(c); };
  // The server keeps a reference to *list_, which is why the destructor frees server_ first.
  server_ = std::make_unique<TQtNetServer>(*list_);

  choice_ = new TfChooseTests(
      o.TmpDir, o.TestDir, SuiteFile(kNetTestsName),
      [this](const std::string& file) { return keeper_.GetPassword(file); }, this);
  curStat_ = new TfCurStat(o.LogoAdditionField, this);
  // Must come after both choice_ and list_ exist, because it reads the chosen tests into
  // list_->NetSettings.
  FillNetSettings();

  tvClients_ = new QTreeWidget;
  tvClients_->setObjectName(QStringLiteral("tvClients"));
  tvClients_->setHeaderHidden(true);
  tvClients_->setItemsExpandable(false);
  tvClients_->setRootIsDecorated(false);
  tvClients_->setContextMenuPolicy(Qt::CustomContextMenu);
  tvClients_->setMinimumWidth(200);
  tvClients_->setIconSize(QSize(20, 20));
  // Long descriptions widen the column; the panel scrolls instead of cutting.
  tvClients_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tvClients_->header()->setStretchLastSection(false);
  // root_ holds the connection nodes. heldRoot_ holds the held attempts and stays hidden until
  // HeldChanged finds any.
  root_ = new QTreeWidgetItem(tvClients_);
  heldRoot_ = new QTreeWidgetItem(tvClients_);
  heldRoot_->setHidden(true);
  tmrHeld_ = new QTimer(this);
  tmrHeld_->setObjectName(QStringLiteral("tmrHeld"));
  // Ticks once a second while attempts are held, to refresh their countdowns.
  tmrHeld_->setInterval(1000);
  connect(tmrHeld_, &QTimer::timeout, this, &TfMain::UpdateHeldTimes);
  connect(tvClients_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // Only clicks on connection nodes bring up a window; clicks on the root and held items are
    // ignored.
    if (item->parent() == root_) ShowClient(item->data(0, kNumberRole).toInt());
  });
  connect(tvClients_, &QWidget::customContextMenuRequested, this, &TfMain::TreeMenu);
  // Expands any item that collapses, so the tree always stays open.
  connect(tvClients_, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem* item) { tvClients_->expandItem(item); });

  mdi_ = new QMdiArea;
  mdi_->setObjectName(QStringLiteral("mdiClients"));
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* splitter = new QSplitter;
  splitter->addWidget(tvClients_);
  splitter->addWidget(mdi_);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({280, 720});
  setCentralWidget(splitter);

  MakeActions();
  MakeMenus();
  statusBar()->setObjectName(QStringLiteral("sbMain"));

  // Read after the actions exist, because their check states are taken from the file.
  ini_ = ReadHalyardIni(HalyardIniFile());
  actToolBar_->setChecked(ini_.ToolBar);
  actStatusBar_->setChecked(ini_.StatusBar);
  // The server always starts deactivated.
  SetServerNode(false);
  // The window is 1000x700, or smaller when the screen's available area is smaller.
  const QRect screen = this->screen()->availableGeometry();
  resize(std::min(1000, screen.width()), std::min(700, screen.height()));
}

// Saves the current toolbar and status bar states, keeping the port that was last chosen.
TfMain::~TfMain() {
  ini_.ToolBar = actToolBar_->isChecked();
  ini_.StatusBar = actStatusBar_->isChecked();
  WriteHalyardIni(HalyardIniFile(), ini_);
  // Connections still open end here: their attempts are recorded, but no
  // window is told any more.
  list_->OnConnected = nullptr;
  list_->OnNodeChanged = nullptr;
  // Connections closed while the list is freed only detach their windows, which keep their text.
  list_->OnRemoving = [this](TConnectionInfo& c) {
    if (const auto it = clients_.find(c.Number); it != clients_.end()) it->second->Detach();
  };
  // server_ is freed before list_ because it refers to the list.
  server_.reset();
  list_.reset();
}

std::string TfMain::HalyardIniFile() const {
  return setup_.SuiteFolder + std::string(kHalyardIniName);
}

void TfMain::MakeActions() {
  // An empty hint leaves the tooltip and status tip unset.
  auto make = [this](const char* name, std::string_view text, std::string_view hint,
                     const QIcon& icon) {
    auto* a = new QAction(icon, Q(text), this);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.empty()) {
      a->setToolTip(Q(hint));
      a->setStatusTip(Q(hint));
    }
    return a;
  };
  QStyle* s = style();
  actChooseTests_ = make("actChooseTests", ht::kActChooseTests, ht::kHintChooseTests,
                         ThemeIcon({"view-list-details", "document-open"},
                                   s->standardIcon(QStyle::SP_FileDialogDetailedView)));
  actOpenSocket_ = make("actOpenSocket", ht::kActOpenSocket, ht::kHintOpenSocket,
                        ThemeIcon({"network-transmit-receive", "media-playback-start"},
                                  s->standardIcon(QStyle::SP_MediaPlay)));
  // F9 starts listening and Ctrl+F9 stops. Only one of the two is enabled at a time.
  actOpenSocket_->setShortcut(QKeySequence(Qt::Key_F9));
  actCloseSocket_ = make(
      "actCloseSocket", ht::kActCloseSocket, ht::kHintCloseSocket,
      ThemeIcon({"process-stop", "media-playback-stop"}, s->standardIcon(QStyle::SP_MediaStop)));
  actCloseSocket_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
  actShowStat_ = make("actShowStat", ht::kActShowStat, ht::kHintShowStat,
                      ThemeIcon({"x-office-spreadsheet", "document-properties"},
                                s->standardIcon(QStyle::SP_FileDialogInfoView)));
  actExit_ = make("actExit", ht::kActExit, {}, ThemeIcon({"application-exit"}, QIcon()));
  // Escape closes the main window, which goes through closeEvent and its question.
  actExit_->setShortcut(QKeySequence(Qt::Key_Escape));
  actChangePort_ = make("actChangePort", ht::kActChangePort, {}, QIcon());
  actToolBar_ = make("actToolBar", ht::kActToolBar, {}, QIcon());
  actToolBar_->setCheckable(true);
  actStatusBar_ = make("actStatusBar", ht::kActStatusBar, {}, QIcon());
  actStatusBar_->setCheckable(true);

  connect(actChooseTests_, &QAction::triggered, this, &TfMain::ChooseTests);
  connect(actOpenSocket_, &QAction::triggered, this, &TfMain::Activate);
  connect(actCloseSocket_, &QAction::triggered, this, &TfMain::Deactivate);
  connect(actShowStat_, &QAction::triggered, this, &TfMain::ShowSessionStat);
  connect(actExit_, &QAction::triggered, this, &QWidget::close);
  connect(actChangePort_, &QAction::triggered, this, &TfMain::ChangePort);
  connect(actToolBar_, &QAction::toggled, this, [this](bool on) { toolBar_->setVisible(on); });
  connect(actStatusBar_, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
}

void TfMain::MakeMenus() {
  QMenu* testing = menuBar()->addMenu(Q(ht::kMenuTesting));
  testing->addAction(actChooseTests_);
  testing->addSeparator();
  testing->addAction(actOpenSocket_);
  testing->addAction(actCloseSocket_);
  testing->addSeparator();
  testing->addAction(actShowStat_);
  testing->addSeparator();
  testing->addAction(actExit_);
  QMenu* net = menuBar()->addMenu(Q(ht::kMenuNet));
  net->addAction(actChangePort_);
  QMenu* view = menuBar()->addMenu(Q(ht::kMenuView));
  view->addAction(actToolBar_);
  view->addAction(actStatusBar_);
  view->addSeparator();
  QAction* cascade = view->addAction(Q(ht::kActCascade));
  cascade->setObjectName(QStringLiteral("actCascade"));
  connect(cascade, &QAction::triggered, this, [this] { mdi_->cascadeSubWindows(); });
  QAction* vertical = view->addAction(Q(ht::kActTileVertical));
  vertical->setObjectName(QStringLiteral("actTileVertical"));
  connect(vertical, &QAction::triggered, this, &TfMain::TileVertical);
  QAction* horizontal = view->addAction(Q(ht::kActTileHorizontal));
  horizontal->setObjectName(QStringLiteral("actTileHorizontal"));
  connect(horizontal, &QAction::triggered, this, &TfMain::TileHorizontal);
  QMenu* help = menuBar()->addMenu(Q(ht::kMenuHelp));
  QAction* helpTopic = help->addAction(Q(ht::kActHelp));
  helpTopic->setShortcut(QKeySequence(Qt::Key_F1));
  connect(helpTopic, &QAction::triggered, this, [] { ShowHelp("tpHalyard"); });
  QAction* about = help->addAction(Q(ht::kActAbout));
  connect(about, &QAction::triggered, this, [] { ShowAbout(std::string(ht::kAppTitle).c_str()); });

  toolBar_ = addToolBar(Q(ht::kToolBarTitle));
  toolBar_->setObjectName(QStringLiteral("tbMain"));
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar_->addAction(actChooseTests_);
  toolBar_->addSeparator();
  toolBar_->addAction(actOpenSocket_);
  toolBar_->addAction(actCloseSocket_);
  toolBar_->addSeparator();
  toolBar_->addAction(actShowStat_);
}

// Finds an action by the object name given in MakeActions or MakeMenus, or returns null.
QAction* TfMain::Action(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name));
}

// toggled fires only on a change. With ToolBar=false, setChecked(false) on an unchecked action
// emits nothing, so the bars are set here to match the actions.
void TfMain::showEvent(QShowEvent* event) {
  toolBar_->setVisible(actToolBar_->isChecked());
  statusBar()->setVisible(actStatusBar_->isChecked());
  QMainWindow::showEvent(event);
}

// False before a successful Listen, and also after server_ has been freed.
bool TfMain::Active() const {
  return server_ && server_->Listening();
}

int TfMain::ListeningPort() const {
  return Active() ? server_->Port() : 0;
}

void TfMain::SetServerNode(bool active) {
  // The root shows ini_.Port, which is the port Activate uses.
  root_->setText(0, active ? Q(FormatText(texts::kServerOn, ini_.Port)) : Q(texts::kServerOff));
  const int image = active ? hiServerOn : hiServerOff;
  root_->setIcon(0, NodeImage(image));
  root_->setData(0, kImageRole, image);
  actOpenSocket_->setEnabled(!active);
  actCloseSocket_->setEnabled(active);
  tvClients_->expandItem(root_);
}

void TfMain::FillNetSettings() {
  const TGlobalOptions& o = setup_.Options;
  // Copies the chosen tests and the display options into the list's net settings.
  TNetSettings& net = list_->NetSettings;
  net.Tests = choice_->GetChosenTests();
  net.LogoAdditionField = o.LogoAdditionField;
  net.QuestFontSize = o.QuestFontSize;
  net.AnswerFontSize = o.AnswerFontSize;
  net.BonusSystem = o.BonusSystem;
  net.AnimateSpeed = o.AnimateSpeed;
  net.ShowPreMark = o.ShowPreMark;
  net.BackColor = o.BackColor;
}

void TfMain::ChooseTests() {
  // Nothing changes unless the dialog is confirmed. New choices apply only to later connections,
  // as the note tells the user.
  if (!choice_->Execute()) return;
  list_->NetSettings.Tests = choice_->GetChosenTests();
  if (Active() && !list_->Connections().empty())
    QMessageBox::information(this, Q(ht::kCaptionAttention), Q(ht::kTestsChangedNote));
}

bool TfMain::Activate() {
  if (Active()) return true;
  if (!server_->Listen(static_cast<quint16>(ini_.Port))) {
    std::string why;
    // Two errors get a fixed reason. Any other error uses the server's text, converted from UTF-8.
    switch (server_->Error()) {
      case QAbstractSocket::AddressInUseError: why = ht::kPortInUse; break;
      case QAbstractSocket::SocketAccessError: why = ht::kPortDenied; break;
      default: why = Utf8ToCp1251(server_->ErrorText()); break;
    }
    QMessageBox::critical(this, Q(ht::kCaptionError),
                          Q(FormatText(ht::kListenFailed, ini_.Port, why)));
    SetServerNode(false);
    return false;
  }
  SetServerNode(true);
  return true;
}

// Returns false only when the user cancels the question. With no connections it deactivates
// without asking.
bool TfMain::Deactivate() {
  if (!list_->Connections().empty() &&
      !AskOkCancel(this, QMessageBox::Question, ht::kDeactivateAsk))
    return false;
  // Every client is reset from a snapshot of the list and removed at once.
  server_->Deactivate();
  SetServerNode(false);
  return true;
}

void TfMain::ShowSessionStat() {
  const std::vector<TStatItem>& session = list_->SessionStats();
  // statShown_ counts the records already passed to curStat_, so each one is added once. With 3
  // session records and 2 shown, only record 2 is added.
  for (; statShown_ < session.size(); ++statShown_) curStat_->AddItem(session[statShown_]);
  curStat_->exec();
}

void TfMain::ChangePort() {
  if (Active()) {
    if (!AskOkCancel(this, QMessageBox::Warning, ht::kPortChangeAsk)) return;
    // Stops if the user refused to deactivate, or if the server still listens.
    if (!Deactivate() || Active()) return;
  }
  TfSetPort dialog(this);
  // The dialog's result becomes the new port, which the next Activate uses.
  ini_.Port = dialog.Execute(ini_.Port);
}

// One window above the other, each as wide as the area.
void TfMain::TileVertical() {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdi_->subWindowList())
    if (w->isVisible() && !w->isMinimized()) windows << w;
  if (windows.isEmpty()) return;
  const QRect area = mdi_->viewport()->rect();
  // For example, a 600-pixel-high area with 4 windows gives 150 each. With 20 windows each is 60
  // high and the stack runs past the area, where the scroll bars take over.
  const int h = std::max(area.height() / static_cast<int>(windows.size()), 60);
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    windows[i]->setGeometry(0, i * h, area.width(), h);
  }
}

// Side by side, each as high as the area.
void TfMain::TileHorizontal() {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdi_->subWindowList())
    if (w->isVisible() && !w->isMinimized()) windows << w;
  if (windows.isEmpty()) return;
  const QRect area = mdi_->viewport()->rect();
  // Each window is at least 120 wide, so many windows may run past the right edge.
  const int w = std::max(area.width() / static_cast<int>(windows.size()), 120);
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    windows[i]->setGeometry(i * w, 0, w, area.height());
  }
}

// Linear search of the connection nodes by the connection number stored in kNumberRole.
QTreeWidgetItem* TfMain::NodeOf(int number) const {
  for (int i = 0; i < root_->childCount(); ++i)
    if (root_->child(i)->data(0, kNumberRole).toInt() == number) return root_->child(i);
  return nullptr;
}

TfClient* TfMain::ClientWindow(int number) const {
  const auto it = clients_.find(number);
  return it == clients_.end() ? nullptr : it->second;
}

void TfMain::ShowClient(int number) {
  TfClient* w = ClientWindow(number);
  if (w == nullptr) return;
  w->show();
  w->raise();
  mdi_->setActiveSubWindow(w);
  // Focus goes back to the tree so the keyboard stays with the list of connections.
  tvClients_->setFocus();
}

// Held attempts offer store and drop, and connection nodes offer disconnect. The root nodes get no
// menu.
void TfMain::TreeMenu(const QPoint& at) {
  QTreeWidgetItem* item = tvClients_->itemAt(at);
  if (item != nullptr && item->parent() == heldRoot_) {
    const int id = item->data(0, kNumberRole).toInt();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pmHeld"));
    QAction* store = menu.addAction(Q(texts::kHeldStoreItem));
    QAction* drop = menu.addAction(Q(texts::kHeldDropItem));
    QAction* chosen = menu.exec(tvClients_->viewport()->mapToGlobal(at));
    if (chosen == store) StoreHeld(id);
    if (chosen == drop) DropHeld(id);
    return;
  }
  if (item == nullptr || item->parent() != root_) return;
  const int number = item->data(0, kNumberRole).toInt();
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("pmClient"));
  QAction* cut = menu.addAction(Q(FormatText(ht::kDisconnectItem, FromQt(item->text(0)))));
  if (menu.exec(tvClients_->viewport()->mapToGlobal(at)) == cut) DisconnectClient(number);
}

// Kicks by socket only if the connection is still listed once the question is answered; otherwise
// nothing happens.
void TfMain::DisconnectClient(int number) {
  QTreeWidgetItem* node = NodeOf(number);
  if (node == nullptr) return;
  if (!AskOkCancel(this, QMessageBox::Question,
                   FormatText(ht::kDisconnectAsk, FromQt(node->text(0)))))
    return;
  // The node may have gone while the question was open.
  for (const TConnectionInfo& c : list_->Connections())
    if (c.Number == number) {
      list_->Kick(c.Socket);
      return;
    }
}

void TfMain::Connected(TConnectionInfo& c) {
  // The window is attached to the connection's model before it is shown. NodeChanged then fills
  // the new node's text and icon.
  auto* window = new TfClient;
  mdi_->addSubWindow(window);
  window->Attach(*c.Window);
  clients_[c.Number] = window;
  window->show();
  auto* node = new QTreeWidgetItem(root_);
  node->setData(0, kNumberRole, c.Number);
  NodeChanged(c);
  tvClients_->expandItem(root_);
}

void TfMain::NodeChanged(TConnectionInfo& c) {
  if (QTreeWidgetItem* node = NodeOf(c.Number)) {
    node->setText(0, Q(c.NodeText));
    node->setIcon(0, NodeImage(c.Image));
    node->setData(0, kImageRole, c.Image);
  }
  if (TfClient* w = ClientWindow(c.Number)) w->UpdateCaption();
}

// The connection's record goes right after this: the window lets go of its
// model and is freed once the event now running has returned.
void TfMain::Removing(TConnectionInfo& c) {
  // Deleting the item removes it from the tree; NodeOf returns null when there is no node, and
  // deleting null does nothing.
  delete NodeOf(c.Number);
  const auto it = clients_.find(c.Number);
  if (it == clients_.end()) return;
  TfClient* window = it->second;
  clients_.erase(it);
  // The model is freed after this returns, so the window must let go of it now, before
  // deleteLater.
  window->Detach();
  window->hide();
  mdi_->removeSubWindow(window);
  window->deleteLater();
}

void TfMain::HeldChanged() {
  // Rebuilds all held items from list_->Held() and gives each the id it is matched by later.
  qDeleteAll(heldRoot_->takeChildren());
  const std::vector<THeldAttempt>& held = list_->Held();
  heldRoot_->setText(0, Q(FormatText(texts::kHeldNode, static_cast<int>(held.size()))));
  for (const THeldAttempt& h : held) {
    auto* item = new QTreeWidgetItem(heldRoot_);
    item->setData(0, kNumberRole, h.Id);
    item->setToolTip(0, Q(FormatText(texts::kHeldTip, h.Record.TestName, h.DropClock)));
  }
  UpdateHeldTimes();
  heldRoot_->setHidden(held.empty());
  tvClients_->expandItem(heldRoot_);
  // The countdown timer runs only while some attempt is held.
  if (held.empty())
    tmrHeld_->stop();
  else if (!tmrHeld_->isActive())
    tmrHeld_->start();
}

// Sets each held item's text with the grace time left. For example, 125 seconds left shows as 2
// and 5.
void TfMain::UpdateHeldTimes() {
  const std::vector<THeldAttempt>& held = list_->Held();
  for (int i = 0; i < heldRoot_->childCount(); ++i) {
    QTreeWidgetItem* item = heldRoot_->child(i);
    const int id = item->data(0, kNumberRole).toInt();
    for (const THeldAttempt& h : held)
      if (h.Id == id)
        item->setText(0, Q(FormatText(texts::kHeldItem, h.Name, h.Info, h.Address,
                                      static_cast<int>(list_->GraceLeft(h) / 60),
                                      static_cast<int>(list_->GraceLeft(h) % 60))));
  }
}

void TfMain::StoreHeld(int id) {
  list_->StoreHeldNow(id);
}

// Asks only if the id is still held. The list is told to drop the id even when it was not found.
void TfMain::DropHeld(int id) {
  for (const THeldAttempt& h : list_->Held())
    if (h.Id == id) {
      if (!AskOkCancel(this, QMessageBox::Warning,
                       FormatText(texts::kHeldDropAsk, h.Name + " (" + h.Info + ")")))
        return;
      break;
    }
  // It may have been taken over or stored while the question was open.
  list_->DropHeld(id);
}

// c is null for attempts whose grace period ended. A successful add schedules store_.Compact, and
// a failure is reported in the status bar and, when there is one, in the connection's window.
void TfMain::SaveRecord(TConnectionInfo* c, const TStatItem& item) {
  if (store_.AddRecord(item)) {
    // The store's upkeep waits until the events that wait now are served.
    QTimer::singleShot(0, this, [this] { store_.Compact(); });
    return;
  }
  std::string text = FormatText(ht::kRecordNotStored, item.FIO, Utf8ToCp1251(store_.FileName()),
                                StoreWriteFailureReason(store_.FileName(), store_.LastError()));
  text += " ";
  text += store_.Spooled ? FormatText(ht::kRecordSpooled, Utf8ToCp1251(store_.SpoolFile))
                         : std::string(ht::kRecordLost);
  if (c != nullptr && c->Window) c->Window->Notice(text);
  statusBar()->showMessage(Q(text));
}

void TfMain::closeEvent(QCloseEvent* event) {
  // Cancel to the question about connected clients keeps the program running.
  if (!Deactivate()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace orv
