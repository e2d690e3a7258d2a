#pragma once
// The server's sockets on Qt Network: a listening QTcpServer whose client
// connections feed a connection list. Everything runs on the thread of the
// Qt event loop; reads, writes and host-name lookups never block it.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <string>
#include <unordered_map>

#include "net/HalyardServer.h"

namespace orv {

// What one server allows its clients. Tests lower them.
struct TQtServerLimits {
  // Connections held at once; 0: the open-file limit less a reserve for the
  // tests, the statistics store and connections being accepted. A client
  // over the cap is accepted and closed at once.
  int MaxConnections = 0;
  // A client that has made no request this long after connecting is closed.
  int IntroduceMillis = 30000;
  // After a failed accept (no descriptor left) accepting pauses this long,
  // doubling up to the longest while accepts keep failing.
  int AcceptPauseMillis = 50;
  int AcceptPauseLongestMillis = 2000;
  // TCP keep-alive: a machine that vanished is noticed after idle seconds
  // and count probes interval seconds apart.
  int KeepAliveIdle = 60;
  int KeepAliveInterval = 10;
  int KeepAliveCount = 6;
  // What Qt buffers from one client while its input is held.
  qint64 ReadBuffer = 64 * 1024;
};

// The cap MaxConnections 0 stands for, from the process's open-file limit.
int DefaultConnectionCap();

class TQtNetServer {
 public:
  explicit TQtNetServer(TConnectionList& list, TQtServerLimits limits = {});
  ~TQtNetServer();
  TQtNetServer(const TQtNetServer&) = delete;
  TQtNetServer& operator=(const TQtNetServer&) = delete;

  // Starts listening on all addresses; false with ErrorText() on failure.
  bool Listen(quint16 port, const QHostAddress& address = QHostAddress::Any);
  quint16 Port() const { return server_.serverPort(); }
  std::string ErrorText() const { return server_.errorString().toStdString(); }
  // Why Listen failed, for a message of the program's own.
  QAbstractSocket::SocketError Error() const { return server_.serverError(); }
  // Resets every client (mkReset), disconnects them and stops listening.
  void Deactivate();
  bool Listening() const { return server_.isListening(); }
  // Accepts that failed since the server started.
  int FailedAccepts() const { return failedAccepts_; }
  // Clients closed because the cap was reached.
  int Refused() const { return refused_; }
  // The most bytes any one client has waiting in the server's buffers.
  qint64 LargestUnsent() const;

 private:
  void Accept();
  void AcceptFailed();
  void ReadFrom(QTcpSocket* socket);
  void Written(QTcpSocket* socket);

  TConnectionList& list_;
  TQtServerLimits limits_;
  int cap_;
  QTcpServer server_;
  QTimer grace_;  // ends the grace periods of held attempts
  int failedAccepts_ = 0;
  int refused_ = 0;
  int acceptPause_ = 0;
  // Host-name lookups still running, by connection: a connection that goes
  // (or the server) drops its lookup so that no answer arrives for it.
  std::unordered_map<QTcpSocket*, int> lookups_;
};

}  // namespace orv
