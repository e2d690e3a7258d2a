#pragma once
// Wren's main window: the testing window whose questions come from the
// server. It connects (with the wait window, retrying once a second), asks
// for the tests offered, and runs the cycle login -> test choice -> network
// attempt -> result on that one connection until the test-taker leaves or
// the connection is lost. The server records the attempts; Wren keeps none.

#include <QAbstractSocket>
#include <QPointer>
#include <memory>
#include <string>

#include "net/ClientTransferer.h"
#include "net/NetworkQuestionSource.h"
#include "qtsupport/QtEventLoop.h"
#include "session/widgets/TestingFormUnit.h"
#include "wren/WaitConnectionFormUnit.h"
#include "wren/WrenSettings.h"

class QFrame;
class QLabel;
class QTcpSocket;
class QTimer;

namespace orv {

class TfChooseTest;
class TfLogin;

class TfMain : public TfTesting {
  Q_OBJECT
 public:
  // The settings come from `iniFile` ("Wren.ini"), which also receives the
  // window's last colour when the window goes.
  explicit TfMain(std::string iniFile, QWidget* parent = nullptr);
  ~TfMain() override;

  // Connects, then runs the main cycle; returns when the program is to end.
  void RunSession();
  // What a termination signal does: Wren closes the connection itself, a
  // running attempt ends as interrupted (the server is told), and modal
  // windows close so that the cycle returns.
  void Stop();

  const TClientOptions& Options() const { return options_; }
  // Attempts to connect so far (the first one and every retry).
  int ConnectAttempts() const { return connectAttempts_; }
  // While RunSession runs (tests drive them); null otherwise.
  TfWaitConnection* WaitWindow() const { return wait_; }
  TfLogin* LoginWindow() const { return login_; }
  TfChooseTest* ChoiceWindow() const { return choice_; }
  TClientTransferer* Transferer() const { return transferer_.get(); }
  QWidget* TransferIndicator() const;

 private:
  // Messages of the engine, silenced once the program ends: after a lost
  // connection has been reported, the report that failed with it says
  // nothing more.
  class TEngineMessages : public TMessageBox {
   public:
    explicit TEngineMessages(TfMain& owner) : owner_(owner) {}
    bool Show(const std::string& text, const std::string& caption, TMsgIcon icon,
              TMsgButtons buttons) override;

   private:
    TfMain& owner_;
  };

  TfMain(std::string iniFile, const TClientOptions& options, QWidget* parent);

  TNetworkSessionEngine& NetEngine();
  bool Connect();
  void RunCycle();
  void OpenSocket();
  void ApplyServerOptions();
  void ServerFailure();
  void EndConnection();
  void CloseModalWindows();

  void csMainConnect();
  void csMainRead();
  void csMainError(QAbstractSocket::SocketError error);
  void csMainDisconnect();
  void TransferProgress(int percent);

  std::string iniFile_;
  TClientOptions options_;
  std::int32_t backColor_;  // the colour shown now
  TEngineMessages engineMessages_;
  TQtEventLoop loop_;
  QTcpSocket* csMain_;
  QTimer* tmrRetry_;
  QFrame* pnlTransferProgress_;
  QLabel* lbProgress_;
  std::unique_ptr<TClientTransferer> transferer_;
  QPointer<TfWaitConnection> wait_;
  TfLogin* login_ = nullptr;
  TfChooseTest* choice_ = nullptr;
  bool closing_ = false;  // Wren itself closes the connection: its loss is no error
  bool ending_ = false;   // the program ends: every wait and window is left
  int connectAttempts_ = 0;
};

}  // namespace orv
