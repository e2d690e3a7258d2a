#include "wren/MainFormUnit.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QStyle>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>

#include "model/UtilsUnit.h"
#include "net/qt/QtSocketWrite.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SignalNotifier.h"
#include "qtsupport/SuiteStyle.h"
#include "session/ChooseTestModel.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"
#include "session/widgets/ChooseTestFormUnit.h"
#include "session/widgets/LoginFormUnit.h"
#include "session/widgets/ResultFormUnit.h"
#include "wren/WaitConnectionFormUnit.h"
#include "wren/WrenTexts.h"

namespace orv {
namespace {

// A failed connection is tried again after this pause, never at once: a
// refused connection fails within microseconds, and retrying at once would
// spin the processor and flood the server's machine.
constexpr int kRetryMillis = 1000;

TTestingLook LookFromSettings(const TNetSettings& net) {
  TTestingLook look;
  look.BackColor = net.BackColor;
  look.QuestFontSize = net.QuestFontSize;
  look.AnswerFontSize = net.AnswerFontSize;
  look.ShowPreMark = net.ShowPreMark;
  look.OtherInfoCaption = net.LogoAdditionField;
  look.AnimateSpeed = static_cast<std::uint8_t>(net.AnimateSpeed & 0xFF);
  return look;
}

// Before the server's options arrive: the colour of the settings file and
// the testing window's own defaults.
TTestingLook LookBeforeServer(const TClientOptions& options) {
  TTestingLook look;
  look.BackColor = options.BackColor;
  return look;
}

}  // namespace

bool TfMain::TEngineMessages::Show(const std::string& text, const std::string& caption,
                                   TMsgIcon icon, TMsgButtons buttons) {
  if (owner_.ending_) return false;
  return owner_.Messages().Show(text, caption, icon, buttons);
}

TfMain::TfMain(std::string iniFile, QWidget* parent)
    : TfMain(iniFile, LoadClientOptions(iniFile), parent) {}

TfMain::TfMain(std::string iniFile, const TClientOptions& options, QWidget* parent)
    : TfTesting(LookBeforeServer(options), parent,
                [](const TSessionHost& host) {
                  // Its messages go through engineMessages_ (set below, once
                  // this window's members exist).
                  return std::make_unique<TNetworkSessionEngine>(host);
                }),
      iniFile_(std::move(iniFile)),
      options_(options),
      backColor_(options.BackColor),
      engineMessages_(*this),
      csMain_(new QTcpSocket(this)),
      tmrRetry_(new QTimer(this)),
      pnlTransferProgress_(new QFrame(this)),
      lbProgress_(new QLabel(pnlTransferProgress_)) {
  NetEngine().SetMessages(&engineMessages_);
  setObjectName(QStringLiteral("fMain"));
  // The program's title, as task bars show it: the testing window is the
  // one window Wren keeps for its whole life. (Not the application's display
  // name, which the window manager would append to every dialog's title.)
  setWindowTitle(ToQt(wren_texts::kApplicationTitle));
  csMain_->setObjectName(QStringLiteral("csMain"));
  connect(csMain_, &QTcpSocket::connected, this, &TfMain::csMainConnect);
  connect(csMain_, &QTcpSocket::readyRead, this, &TfMain::csMainRead);
  connect(csMain_, &QTcpSocket::errorOccurred, this, &TfMain::csMainError);
  // Queued: the loss is handled from the event loop, never inside the
  // socket's own signal (a write, a read) that noticed it.
  connect(csMain_, &QTcpSocket::disconnected, this, &TfMain::csMainDisconnect,
          Qt::QueuedConnection);

  tmrRetry_->setObjectName(QStringLiteral("tmrRetry"));
  tmrRetry_->setSingleShot(true);
  tmrRetry_->setInterval(kRetryMillis);
  connect(tmrRetry_, &QTimer::timeout, this, &TfMain::OpenSocket);

  // The transfer indicator: a picture and the percent, at the bottom left.
  pnlTransferProgress_->setObjectName(QStringLiteral("pnlTransferProgress"));
  pnlTransferProgress_->setFrameShape(QFrame::StyledPanel);
  pnlTransferProgress_->setAutoFillBackground(true);
  pnlTransferProgress_->setPalette(QApplication::palette());
  auto* picture = new QLabel(pnlTransferProgress_);
  picture->setPixmap(ThemeIcon({"network-transmit-receive", "network-wired"},
                               style()->standardIcon(QStyle::SP_DriveNetIcon))
                         .pixmap(24, 24));
  lbProgress_->setObjectName(QStringLiteral("lbProgress"));
  lbProgress_->setText(QStringLiteral("100 %"));
  lbProgress_->setMinimumWidth(lbProgress_->sizeHint().width());
  auto* layout = new QHBoxLayout(pnlTransferProgress_);
  layout->setContentsMargins(6, 4, 8, 4);
  layout->addWidget(picture);
  layout->addWidget(lbProgress_);
  pnlTransferProgress_->adjustSize();
  pnlTransferProgress_->hide();
}

TfMain::~TfMain() {
  EndConnection();
  SaveBackColor(iniFile_, backColor_);
}

TNetworkSessionEngine& TfMain::NetEngine() {
  return static_cast<TNetworkSessionEngine&>(Engine());
}

QWidget* TfMain::TransferIndicator() const {
  return pnlTransferProgress_;
}

void TfMain::RunSession() {
  // SIGTERM, SIGINT and SIGHUP end the program; an attempt then running is
  // reported to the server as interrupted first.
  TSignalNotifier terminations({SIGTERM, SIGINT, SIGHUP});
  connect(&terminations, &TSignalNotifier::Received, this, &TfMain::Stop);
  if (Connect()) RunCycle();
  EndConnection();
}

void TfMain::Stop() {
  if (ending_) return;
  closing_ = true;
  ending_ = true;
  tmrRetry_->stop();
  if (Engine().InAttempt()) Engine().Stop();
  // A request waiting for its reply is cut short: a server that does not
  // answer must not keep the program from ending.
  if (transferer_ && transferer_->Waiting) transferer_->ResetTransfer(true);
  CloseModalWindows();
}

void TfMain::CloseModalWindows() {
  // Each modal window runs a loop of its own: closing it lets the code that
  // opened it come back and see that the program ends.
  for (int i = 0; i < 8; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    modal->close();
  }
}

bool TfMain::Connect() {
  TfWaitConnection wait(options_.Address, options_.Port, this);
  wait_ = &wait;
  connect(&wait, &TfWaitConnection::CancelRequested, this, [this] {
    closing_ = true;
    tmrRetry_->stop();
    if (transferer_) transferer_->ResetTransfer(true);
  });
  OpenSocket();
  const bool connected = wait.exec() == QDialog::Accepted && !ending_;
  wait_ = nullptr;
  tmrRetry_->stop();
  return connected;
}

void TfMain::OpenSocket() {
  if (closing_ || wait_ == nullptr) return;
  ++connectAttempts_;
  csMain_->abort();
  const QString address = ToQt(options_.Address);
  if (IsDottedIPv4(options_.Address))
    csMain_->connectToHost(QHostAddress(address), options_.Port);
  else
    csMain_->connectToHost(address.trimmed(), options_.Port);
}

void TfMain::csMainConnect() {
  NetEngine().SetClient(nullptr);
  transferer_.reset();
  transferer_ = std::make_unique<TClientTransferer>(csMain_, loop_);
  transferer_->SetWorkDir(TempFolder());
  transferer_->OnSendPacket = [this](TConnection, std::string_view packet) {
    WritePacket(*csMain_, packet);
  };
  transferer_->OnCloseConnection = [this](TConnection) { csMain_->disconnectFromHost(); };
  transferer_->OnTransferProgress = [this](TConnection, int, int percent) {
    TransferProgress(percent);
  };
  NetEngine().SetClient(transferer_.get());
  const bool listed = transferer_->RequestTestList();
  if (wait_ == nullptr) return;
  if (listed) {
    wait_->accept();
  } else if (!wait_->Cancelled() && !ending_) {
    ServerFailure();
    if (wait_ != nullptr) wait_->Fail();
  }
}

void TfMain::csMainRead() {
  if (!transferer_) {
    csMain_->readAll();
    return;
  }
  const QByteArray bytes = csMain_->readAll();
  transferer_->ReceivePacket(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void TfMain::csMainError(QAbstractSocket::SocketError) {
  // Errors say nothing to the test-taker. One while connecting is tried
  // again after a pause, as long as the wait window is up; the loss of an
  // established connection arrives as its disconnection.
  if (transferer_ == nullptr && wait_ != nullptr && !closing_) tmrRetry_->start();
}

void TfMain::csMainDisconnect() {
  if (!transferer_ || transferer_->Lost()) return;
  transferer_->ConnectionLost();
  Engine().FinishQuestion(arDisconnected);
  if (closing_ || ending_) return;
  ending_ = true;
  Messages().Show(std::string(wren_texts::kConnectionLost),
                  std::string(session_texts::kCaptionError), TMsgIcon::Error, TMsgButtons::Ok);
  if (wait_ != nullptr) wait_->Fail();
  CloseModalWindows();
}

void TfMain::TransferProgress(int percent) {
  const bool shown = percent > 0 && percent < 100;
  if (!shown) {
    pnlTransferProgress_->hide();
    return;
  }
  lbProgress_->setText(ToQt(FormatText("%d %%", percent)));
  if (!pnlTransferProgress_->isVisible()) {
    pnlTransferProgress_->move(8, height() - pnlTransferProgress_->height() - 8);
    pnlTransferProgress_->raise();
    pnlTransferProgress_->show();
  }
  // Only the indicator is painted now; the test-taker's pending clicks and
  // keys wait for the event loop, never running inside a transfer step.
  pnlTransferProgress_->repaint();
}

void TfMain::ApplyServerOptions() {
  const TNetSettings& net = transferer_->NetSettings;
  std::vector<TChoiceEntry> entries;
  for (const TAvailableTest& test : net.Tests)
    entries.push_back({test.Caption, {"", test.Comment}});
  choice_->Model().SetEntries(std::move(entries));
  choice_->Reload();
  login_->SetOtherInfoCaption(net.LogoAdditionField);
  ApplyLook(LookFromSettings(net));
  backColor_ = net.BackColor;
}

void TfMain::ServerFailure() {
  if (ending_) return;
  Messages().Show(std::string(session_texts::kServerFailure),
                  std::string(session_texts::kCaptionError), TMsgIcon::Error, TMsgButtons::Ok);
}

void TfMain::RunCycle() {
  auto choice = std::make_unique<TfChooseTest>(this);
  auto login = std::make_unique<TfLogin>(this);
  choice_ = choice.get();
  login_ = login.get();
  ApplyServerOptions();
  for (;;) {
    if (ending_ || !login->ExecuteLogin() || ending_) break;
    if (!transferer_->SendLogin(login->GetFIO(), login->GetOtherInfo())) {
      ServerFailure();
      break;
    }
    if (!choice->ExecuteChoice()) {
      if (ending_) break;
      continue;  // "Назад": the server simply receives the next login
    }
    if (ending_) break;
    const std::int32_t index = choice->Model().Selected();
    const auto& entries = choice->Model().Entries();
    const std::string title = index >= 0 && index < static_cast<std::int32_t>(entries.size())
                                  ? entries[index].Caption
                                  : std::string();
    if (!transferer_->ChooseTest(index)) {
      ServerFailure();
      break;
    }
    Engine().SetTaker(
        {login->FIOCaption(), login->GetFIO(), login->OtherInfoCaption(), login->GetOtherInfo()});
    // A choice the server continues goes on from where the attempt stood.
    RunNetworkAttempt(Engine(), *transferer_, title);
    if (ending_ || !ResultWindow()->AskAgain() || ending_) break;
    login->ClearLogin();
  }
  login_ = nullptr;
  choice_ = nullptr;
}

void TfMain::EndConnection() {
  // Every wait has been left by now: the transferer can go.
  closing_ = true;
  tmrRetry_->stop();
  NetEngine().SetClient(nullptr);
  if (transferer_ && !transferer_->Lost()) transferer_->ResetTransfer(true);
  csMain_->disconnectFromHost();
  csMain_->abort();
  transferer_.reset();
}

}  // namespace orv
