#pragma once
// Halyard's main window: the tree of connections beside their windows, the
// listening socket, and the connection list of the server's logic that each
// connection's transferer and window are wired to.

#include <QMainWindow>
#include <map>
#include <memory>
#include <string>

#include "halyard/HalyardIni.h"
#include "net/HalyardServer.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "statistics/StatisticUnit.h"

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;

namespace orv {

class TQtNetServer;
class TfChooseTests;
class TfClient;
class TfCurStat;

// What the main window is made from: the options and the suite folder.
struct THalyardSetup {
  TGlobalOptions Options;
  std::string SuiteFolder;  // with a trailing separator
  std::string OptionsFile;  // "ORVNet.cin", for the installation identifier
};

THalyardSetup LoadHalyardSetup();

// Images of the tree's nodes, by index: the server off and on, then the
// client images of TClientImage.
enum THalyardImage : int { hiServerOff = 0, hiServerOn = 1 };
inline constexpr int kImageRole = Qt::UserRole + 1;
inline constexpr int kNumberRole = Qt::UserRole;

class TfMain : public QMainWindow {
  Q_OBJECT
 public:
  // `keeper` (read-only) must outlive the window.
  TfMain(const THalyardSetup& setup, const TPassesKeeper& keeper, QWidget* parent = nullptr);
  ~TfMain() override;

  // The actions of the "Тестирование" and "Сеть" menus.
  void ChooseTests();
  // False (after saying why) when the port cannot be opened.
  bool Activate();
  // False when the examiner kept the connections (Cancel).
  bool Deactivate();
  void ShowSessionStat();
  void ChangePort();
  void TileVertical();
  void TileHorizontal();
  // Asks, and on OK closes the connection of the client node.
  void DisconnectClient(int number);
  // A click on a client node: its window to the front.
  void ShowClient(int number);

  bool Active() const;
  int Port() const { return ini_.Port; }
  // The port the socket listens on while active (the configured one, or the
  // one the system chose for port 0).
  int ListeningPort() const;
  TConnectionList& Connections() { return *list_; }
  QTreeWidget* Tree() const { return tvClients_; }
  QTreeWidgetItem* Root() const { return root_; }
  // The node of the attempts kept after their connection dropped; hidden
  // while there are none.
  QTreeWidgetItem* HeldNode() const { return heldRoot_; }
  QTreeWidgetItem* NodeOf(int number) const;
  // The teacher's commands on a held attempt (its node's menu).
  void StoreHeld(int id);
  void DropHeld(int id);
  TfClient* ClientWindow(int number) const;
  QMdiArea* Area() const { return mdi_; }
  TfCurStat* SessionStat() const { return curStat_; }
  TfChooseTests* ChoiceDialog() const { return choice_; }
  const TStatistic& Store() const { return store_; }
  QAction* Action(const char* name) const;
  const THalyardIni& Settings() const { return ini_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void MakeActions();
  void MakeMenus();
  void SetServerNode(bool active);
  void Connected(TConnectionInfo& c);
  void NodeChanged(TConnectionInfo& c);
  void Removing(TConnectionInfo& c);
  void SaveRecord(TConnectionInfo* c, const TStatItem& item);
  void HeldChanged();
  // The held attempts' nodes show the grace time left.
  void UpdateHeldTimes();
  void FillNetSettings();
  void TreeMenu(const QPoint& at);
  std::string HalyardIniFile() const;

  THalyardSetup setup_;
  const TPassesKeeper& keeper_;
  THalyardIni ini_;
  TStatistic store_;
  std::unique_ptr<TConnectionList> list_;
  std::unique_ptr<TQtNetServer> server_;
  QTreeWidget* tvClients_;
  QTreeWidgetItem* root_;
  QTreeWidgetItem* heldRoot_;
  QTimer* tmrHeld_;  // counts down the held attempts' grace periods
  QMdiArea* mdi_;
  QToolBar* toolBar_;
  TfCurStat* curStat_;
  TfChooseTests* choice_;
  std::map<int, TfClient*> clients_;
  std::size_t statShown_ = 0;  // records of the session already in its window
  QAction* actChooseTests_ = nullptr;
  QAction* actOpenSocket_ = nullptr;
  QAction* actCloseSocket_ = nullptr;
  QAction* actShowStat_ = nullptr;
  QAction* actExit_ = nullptr;
  QAction* actChangePort_ = nullptr;
  QAction* actToolBar_ = nullptr;
  QAction* actStatusBar_ = nullptr;
};

// The image of a tree node, by index (0, 1: the server; 2 to 4: a client).
QIcon NodeImage(int index);

}  // namespace orv
