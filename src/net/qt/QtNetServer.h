#pragma once
// The server's sockets on Qt Network: a listening QTcpServer whose client
// connections feed a connection list. Everything runs on the thread of the
// Qt event loop; reads, writes and host-name lookups never block it.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <string>
#include <unordered_map>

#include "net/HalyardServer.h"

namespace orv {

class TQtNetServer {
 public:
  explicit TQtNetServer(TConnectionList& list);
  ~TQtNetServer();
  TQtNetServer(const TQtNetServer&) = delete;
  TQtNetServer& operator=(const TQtNetServer&) = delete;

  // Starts listening on all addresses; false with ErrorText() on failure.
  bool Listen(quint16 port, const QHostAddress& address = QHostAddress::Any);
  quint16 Port() const { return server_.serverPort(); }
  std::string ErrorText() const { return server_.errorString().toStdString(); }
  // Resets every client (mkReset), disconnects them and stops listening.
  void Deactivate();
  bool Listening() const { return server_.isListening(); }

 private:
  void Accept();

  TConnectionList& list_;
  QTcpServer server_;
  // Host-name lookups still running, by connection: a connection that goes
  // (or the server) drops its lookup so that no answer arrives for it.
  std::unordered_map<QTcpSocket*, int> lookups_;
};

}  // namespace orv
